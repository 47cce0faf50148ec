#include "pc/code_page.h"

#include <iconv.h>

#include <array>
#include <cerrno>

namespace larkspur {
namespace {

// The screen font's pictures for the control codes, which iconv maps to controls.
constexpr std::array<char32_t, 32> kControlGlyphs = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
constexpr char32_t kDeleteGlyph = 0x2302;

std::string EncodeUtf8(char32_t code) {
  char bytes[3] = {};
  std::size_t length = 0;
  if (code < 0x80) {
    bytes[length++] = static_cast<char>(code);
  } else if (code < 0x800) {
    bytes[length++] = static_cast<char>(0xC0 | (code >> 6));
    bytes[length++] = static_cast<char>(0x80 | (code & 0x3F));
  } else {
    bytes[length++] = static_cast<char>(0xE0 | (code >> 12));
    bytes[length++] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    bytes[length++] = static_cast<char>(0x80 | (code & 0x3F));
  }
  return std::string(bytes, length);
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
  }
  for (int byte = 0; byte < 32; ++byte) tables.glyphs[byte] = EncodeUtf8(kControlGlyphs[byte]);
  tables.glyphs[127] = EncodeUtf8(kDeleteGlyph);
  return tables;
}

const Tables& CodePageTables() {
  static const Tables tables = BuildTables();
  return tables;
}

}  // namespace

bool Utf8ToCp850(std::string_view utf8, std::string* out) {
  return Convert("CP850", "UTF-8", utf8, out);
}

std::string Cp850ToUtf8(std::string_view text) {
  const Tables& tables = CodePageTables();
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) out += tables.text[c];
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
