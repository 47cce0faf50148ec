#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace larkspur {

/// Converts UTF-8 to code page 850. Returns false (out untouched) when a character has no place in it.
bool Utf8ToCp850(std::string_view utf8, std::string* out);

/// Converts code page 850 text to UTF-8; bytes 0 to 31 and 127 stay the same bytes.
std::string Cp850ToUtf8(std::string_view text);

/// Converts code page 850 text to UTF-8 with bytes 0 to 31 and 127 shown as their glyphs.
std::string Cp850GlyphsToUtf8(std::string_view text);

/// Returns the UTF-8 glyph of one code page 850 byte, bytes 0 to 31 and 127 as pictures too.
const std::string& Cp850Glyph(std::uint8_t byte);

}  // namespace larkspur
