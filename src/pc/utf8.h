#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace larkspur {

/// Returns the length of the UTF-8 sequence that lead begins: 1 for ASCII and for a byte that
/// begins none (a continuation byte, 0xC0, 0xC1, 0xF5 to 0xFF), else 2 to 4.
std::size_t Utf8SequenceLength(unsigned char lead);

/// Reads the character at *at of text and moves past it. Returns false, having moved past one
/// byte, when the bytes there are not UTF-8: no overlong forms, no surrogates, nothing above
/// U+10FFFF, no sequence cut short.
bool NextUtf8Character(std::string_view text, std::size_t* at, char32_t* code);

/// Returns true when text is UTF-8 throughout (as NextUtf8Character reads it).
bool IsUtf8(std::string_view text);

/// Appends the UTF-8 form of code, a character up to U+10FFFF.
void AppendUtf8(char32_t code, std::string* out);

/// Returns the number of UTF-16 code units WriteUtf16 writes for text.
std::size_t Utf16Length(std::string_view text);

/// Writes UTF-8 text as UTF-16 code units at out (unaligned, in the machine's order); each byte
/// that is not UTF-8 becomes U+FFFD.
void WriteUtf16(std::string_view text, std::uint8_t* out);

/// Sets out to the UTF-8 form of the count UTF-16 code units at units (unaligned); a surrogate
/// without its partner becomes U+FFFD.
void ReadUtf16(const std::uint8_t* units, std::size_t count, std::string* out);

}  // namespace larkspur
