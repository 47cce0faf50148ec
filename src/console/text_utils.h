#pragma once

#include <cstdint>

namespace larkspur {

/// Returns 1 when text is empty or white space only, else 0.
std::int16_t IsBlank(const char* text);
/// Removes leading white space; returns text.
char* TrimLeft(char* text);
/// Removes trailing white space; returns text.
char* TrimRight(char* text);
/// Moves the text to the right end of its own length; returns text.
char* RightJustify(char* text);
/// Cuts or pads text with spaces to exactly n characters (buffer holds n + 1); returns text.
char* PadTo(char* text, std::int16_t n);
/// n times drops the first character and appends a space; returns text.
char* ShiftLeft(char* text, std::int16_t n);
/// Returns the first place of pattern in text, letters A to Z without case, or null.
char* FindNoCase(const char* pattern, char* text);
/// Removes every occurrence of pattern; returns text, or null when there was none.
char* RemoveAll(const char* pattern, char* text);

}  // namespace larkspur
