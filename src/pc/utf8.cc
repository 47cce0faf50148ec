/*
 * Converts text between UTF-8 and UTF-16 and checks UTF-8. NextUtf8Character is the one strict
 * decoder: validation, UTF-16 measuring and UTF-16 writing all step through text with it, so they
 * agree on what counts as a character. WriteUtf16 checks no bounds, so its buffer needs two bytes
 * for each unit Utf16Length reports for the same text. ReadUtf16 goes the other way, through
 * AppendUtf8.
 */
#include "pc/utf8.h"

#include <cstring>

namespace larkspur {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Copies the unit out because units may be unaligned, which a cast to char16_t* would not allow.
char16_t UnitAt(const std::uint8_t* units, std::size_t i) {
  char16_t unit;
  std::memcpy(&unit, units + 2 * i, sizeof unit);
  return unit;
}

bool IsSurrogate(char32_t code) { return code >= 0xD800 && code <= 0xDFFF; }

// The character at *at as WriteUtf16 takes it: U+FFFD for a byte that is not UTF-8.
char32_t CharacterOrReplacement(std::string_view text, std::size_t* at) {
  char32_t code = 0;
  return NextUtf8Character(text, at, &code) ? code : kReplacement;
}

}  // namespace

std::size_t Utf8SequenceLength(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 1;
}

bool NextUtf8Character(std::string_view text, std::size_t* at, char32_t* code) {
  // *at must be below text.size(); the callers here test that in their loops.
  const auto lead = static_cast<unsigned char>(text[*at]);
  if (lead < 0x80) {
    *code = lead;
    ++*at;
    return true;
  }
  const std::size_t length = Utf8SequenceLength(lead);
  // The shortest form of a character of each length starts at these.
  constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  // Length 1 here means a byte of 0x80 or more that begins no sequence.
  if (length == 1 || text.size() - *at < length) {
    ++*at;
    return false;
  }
  // Keeps the lead byte's payload bits: for E2 82 AC the mask is 0x7F >> 3 = 0x0F, leaving 2, and
  // the loop builds 0x20AC.
  char32_t value = lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[*at + k]);
    if ((next & 0xC0) != 0x80) {
      // Skipping just the lead lets the next byte be read afresh: in C3 41 the 'A' survives.
      ++*at;
      return false;
    }
    value = (value << 6) | (next & 0x3F);
  }
  // The lead byte alone does not rule these out: E0 80 80 decodes to 0, below 0x800, and F4 90 80
  // 80 to 0x110000.
  if (value < kLeast[length] || value > 0x10FFFF || IsSurrogate(value)) {
    ++*at;
    return false;
  }
  *code = value;
  *at += length;
  return true;
}

bool IsUtf8(std::string_view text) {
  std::size_t at = 0;
  // Most text is ASCII: it is stepped over eight bytes at a time.
  while (text.size() - at >= 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + at, sizeof word);
    // A set top bit marks a non-ASCII byte; at stays put, so the loop below rereads this word.
    if ((word & 0x8080808080808080ull) != 0) break;
    at += 8;
  }
  char32_t code = 0;
  while (at < text.size()) {
    if (!NextUtf8Character(text, &at, &code)) return false;
  }
  return true;
}

void AppendUtf8(char32_t code, std::string* out) {
  if (code < 0x80) {
    out->push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (code >> 6)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (code >> 12)));
    out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (code >> 18)));
    out->push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

std::size_t Utf16Length(std::string_view text) {
  std::size_t units = 0;
  for (std::size_t at = 0; at < text.size();) {
    units += CharacterOrReplacement(text, &at) >= 0x10000 ? 2 : 1;
  }
  return units;
}

void WriteUtf16(std::string_view text, std::uint8_t* out) {
  auto put = [&out](char16_t unit) {
    std::memcpy(out, &unit, sizeof unit);
    out += sizeof unit;
  };
  for (std::size_t at = 0; at < text.size();) {
    char32_t code = CharacterOrReplacement(text, &at);
    if (code >= 0x10000) {
      // U+1F600 leaves 0xF600, giving the pair 0xD83D, 0xDE00.
      code -= 0x10000;
      put(static_cast<char16_t>(0xD800 + (code >> 10)));
      put(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    } else {
      put(static_cast<char16_t>(code));
    }
  }
}

void ReadUtf16(const std::uint8_t* units, std::size_t count, std::string* out) {
  // The ASCII start of the text, usually all of it, goes in one step.
  std::size_t ascii = 0;
  while (ascii < count && UnitAt(units, ascii) < 0x80) ++ascii;
  // Also drops what out held before, since the rest is appended.
  out->resize(ascii);
  for (std::size_t i = 0; i < ascii; ++i) (*out)[i] = static_cast<char>(UnitAt(units, i));
  for (std::size_t i = ascii; i < count; ++i) {
    char32_t code = UnitAt(units, i);
    const bool high = code >= 0xD800 && code < 0xDC00;
    // A high surrogate without a low one after it consumes only itself, so the following unit is
    // still read on its own.
    if (high && i + 1 < count && UnitAt(units, i + 1) >= 0xDC00 && UnitAt(units, i + 1) < 0xE000) {
      code = 0x10000 + ((code - 0xD800) << 10) + (UnitAt(units, i + 1) - 0xDC00);
      ++i;
    } else if (IsSurrogate(code)) {
      code = kReplacement;
    }
    AppendUtf8(code, out);
  }
}

}  // namespace larkspur
