#include "pc/code_page.h"

#include "pc/ascii_run.h"
#include "pc/utf8.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <utility>

namespace larkspur {
namespace {

// The screen font's pictures for the control codes, which iconv maps to controls.
constexpr std::array<char32_t, 32> kControlGlyphs = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
constexpr char32_t kDeleteGlyph = 0x2302;

std::string EncodeUtf8(char32_t code) {
  std::string utf8;
  AppendUtf8(code, &utf8);
  return utf8;
}

// Converts with iconv; returns false when the text does not convert whole.
bool Convert(const char* to, const char* from, std::string_view text, std::string* out) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string result;
  std::string input(text);
  char* in = input.data();
  std::size_t inLeft = input.size();
  std::array<char, 256> chunk{};
  bool ok = true;
  while (inLeft > 0) {
    char* outPtr = chunk.data();
    std::size_t outLeft = chunk.size();
    std::size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    result.append(chunk.data(), chunk.size() - outLeft);
    if (rc == static_cast<std::size_t>(-1) && errno != E2BIG) {
      ok = false;
      break;
    }
  }
  if (ok) {
    char* outPtr = chunk.data();
    std::size_t outLeft = chunk.size();
    if (iconv(cd, nullptr, nullptr, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) ok = false;
    result.append(chunk.data(), chunk.size() - outLeft);
  }
  iconv_close(cd);
  if (ok) *out = std::move(result);
  return ok;
}

struct Tables {
  std::array<std::string, 256> text;    // controls as themselves
  std::array<std::string, 256> glyphs;  // controls as their pictures
  std::array<std::pair<char32_t, std::uint8_t>, 128> upper;  // bytes 0x80 to 0xFF by character
};

Tables BuildTables() {
  Tables tables;
  for (int byte = 0; byte < 256; ++byte) {
    char c = static_cast<char>(byte);
    // Every byte of the code page has a character; "?" would only mark a broken iconv.
    std::string utf8(1, byte < 0x80 ? c : '?');
    if (byte >= 0x80) Convert("UTF-8", "CP850", std::string_view(&c, 1), &utf8);
    tables.text[byte] = utf8;
    tables.glyphs[byte] = utf8;
    if (byte >= 0x80) {
      std::size_t at = 0;
      char32_t code = 0;
      NextUtf8Character(utf8, &at, &code);
      tables.upper[byte - 0x80] = {code, static_cast<std::uint8_t>(byte)};
    }
  }
  std::sort(tables.upper.begin(), tables.upper.end());
  for (int byte = 0; byte < 32; ++byte) tables.glyphs[byte] = EncodeUtf8(kControlGlyphs[byte]);
  tables.glyphs[127] = EncodeUtf8(kDeleteGlyph);
  return tables;
}

const Tables& CodePageTables() {
  static const Tables tables = BuildTables();
  return tables;
}

// Returns the end of the run of printable ASCII from at on, a "{" ending it when escapeBrace
// is set: characters that stand for themselves in both code pages.
std::size_t PlainAsciiRun(std::string_view text, std::size_t at, bool escapeBrace) {
  return at + PrintableAsciiRun(text.substr(at), escapeBrace);
}

// C0 and C1 controls and DEL never travel as themselves.
bool IsControl(char32_t code) { return code < 0x20 || (code >= 0x7F && code <= 0x9F); }

void AppendEscape(char32_t code, std::string* out) {
  char escape[16];
  std::snprintf(escape, sizeof escape, "{U+%04X}", static_cast<unsigned int>(code));
  out->append(escape);
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Reads an escape "{U+XXXX}" at the start of text; returns its length, or 0 when there is none.
std::size_t ReadEscape(std::string_view text, char32_t* code) {
  if (text.size() < 8 || text[0] != '{' || (text[1] != 'U' && text[1] != 'u') || text[2] != '+') {
    return 0;
  }
  char32_t value = 0;
  std::size_t digits = 0;
  while (3 + digits < text.size() && digits < 6 && HexValue(text[3 + digits]) >= 0) {
    value = value * 16 + static_cast<char32_t>(HexValue(text[3 + digits]));
    ++digits;
  }
  if (digits < 4 || 3 + digits >= text.size() || text[3 + digits] != '}') return 0;
  if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *code = value;
  return 4 + digits;
}

}  // namespace

std::size_t EscapeLength(std::string_view text) {
  char32_t code = 0;
  return ReadEscape(text, &code);
}

bool Utf8ToCp850(std::string_view utf8, std::string* out) {
  return Convert("CP850", "UTF-8", utf8, out);
}

bool Utf8ToEscapedCp850(std::string_view utf8, TextSource source, std::string* out) {
  const bool escapeBrace = source == TextSource::Directory;
  const std::size_t plain = PlainAsciiRun(utf8, 0, escapeBrace);
  // Most names are nothing else, and then the text stays as it is.
  if (plain == utf8.size()) {
    out->assign(utf8);
    return true;
  }
  const Tables& tables = CodePageTables();
  std::string result;
  result.reserve(utf8.size());
  result.append(utf8.data(), plain);
  std::size_t at = plain;
  while (at < utf8.size()) {
    const std::size_t run = PlainAsciiRun(utf8, at, escapeBrace);
    result.append(utf8.data() + at, run - at);
    at = run;
    if (at == utf8.size()) break;
    char32_t code = 0;
    if (!NextUtf8Character(utf8, &at, &code)) return false;
    if (IsControl(code) || (code == '{' && source == TextSource::Directory)) {
      AppendEscape(code, &result);
    } else if (code < 0x80) {
      result.push_back(static_cast<char>(code));
    } else {
      const auto found = std::lower_bound(tables.upper.begin(), tables.upper.end(),
                                          std::pair<char32_t, std::uint8_t>{code, 0});
      if (found != tables.upper.end() && found->first == code) {
        result.push_back(static_cast<char>(found->second));
      } else {
        AppendEscape(code, &result);
      }
    }
  }
  *out = std::move(result);
  return true;
}

std::string Cp850ToUtf8(std::string_view text) {
  // Most names are printable ASCII without a brace, which UTF-8 writes as it is.
  if (PrintableAsciiRun(text, true) == text.size()) return std::string(text);
  const Tables& tables = CodePageTables();
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    // Bytes 0 to 127 but "{" are the same in UTF-8.
    const std::size_t start = at;
    while (at < text.size() && static_cast<unsigned char>(text[at]) < 0x80 && text[at] != '{') ++at;
    out.append(text.data() + start, at - start);
    if (at == text.size()) break;
    char32_t code = 0;
    const std::size_t length = text[at] == '{' ? ReadEscape(text.substr(at), &code) : 0;
    if (length != 0) {
      out += EncodeUtf8(code);
      at += length;
      continue;
    }
    out += tables.text[static_cast<unsigned char>(text[at])];
    ++at;
  }
  return out;
}

std::string VisibleUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t start = at;
    char32_t code = 0;
    if (!NextUtf8Character(text, &at, &code)) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "{0x%02X}",
                    static_cast<unsigned int>(static_cast<unsigned char>(text[start])));
      out.append(escape);
    } else if (IsControl(code) || code == '{') {
      AppendEscape(code, &out);
    } else {
      out.append(text.substr(start, at - start));
    }
  }
  return out;
}

std::string Cp850GlyphsToUtf8(std::string_view text) {
  const Tables& tables = CodePageTables();
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) out += tables.glyphs[c];
  return out;
}

const std::string& Cp850Glyph(std::uint8_t byte) { return CodePageTables().glyphs[byte]; }

}  // namespace larkspur
