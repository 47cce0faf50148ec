#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace larkspur {

/// Where UTF-8 text comes from. A "{" of the directory is escaped; one a user typed (command
/// line, environment) stays, so an escape typed as it is shown stands for its character.
enum class TextSource { Directory, Typed };

/// Converts UTF-8 to code page 850. Returns false (out untouched) when a character has no place in it.
bool Utf8ToCp850(std::string_view utf8, std::string* out);

/// Converts UTF-8 to code page 850 text in which every character the code page lacks, every
/// control character (U+0000 to U+001F, U+007F to U+009F) and a "{" of the directory is the
/// escape "{U+XXXX}" (four to six hexadecimal digits). Returns false (out untouched) when the
/// text is not UTF-8.
bool Utf8ToEscapedCp850(std::string_view utf8, TextSource source, std::string* out);

/// Returns the length of the escape "{U+XXXX}" that text begins with, 0 when it begins with none.
std::size_t EscapeLength(std::string_view text);

/// Converts code page 850 text to UTF-8, each escape back into its character; a "{" that starts
/// no escape stands for itself, and bytes 0 to 31 and 127 stay the same bytes.
std::string Cp850ToUtf8(std::string_view text);

/// Converts code page 850 text to UTF-8 with bytes 0 to 31 and 127 shown as their glyphs.
std::string Cp850GlyphsToUtf8(std::string_view text);

/// Returns the UTF-8 glyph of one code page 850 byte, bytes 0 to 31 and 127 as pictures too.
const std::string& Cp850Glyph(std::uint8_t byte);

/// Returns UTF-8 text fit for a message line: control characters and "{" as escapes, and each
/// byte that is not part of UTF-8 as "{0xHH}".
std::string VisibleUtf8(std::string_view text);

}  // namespace larkspur
