#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace larkspur {

/// Returns true for a plain character: printable ASCII (0x20 to 0x7E), which stands for itself in
/// code page 850, in UTF-8, in the client's UTF-16 code units and on every display. With
/// braceEnds a "{" is not plain either: where escapes are read, it may begin one.
constexpr bool IsPlainChar(char32_t c, bool braceEnds = false) {
  return c >= 0x20 && c <= 0x7E && !(braceEnds && c == '{');
}

/// Returns the length of the run of plain characters (IsPlainChar) that text starts with.
std::size_t PrintableAsciiRun(std::string_view text, bool braceEnds = false);

/// Returns the length of the run of plain characters and line feeds that text starts with.
std::size_t AsciiLinesRun(std::string_view text);

/// Returns true when the count UTF-16 code units at units (unaligned, in the machine's order)
/// are all plain with braceEnds: text the client's code page spells byte for byte.
bool ArePlainUnits(const std::uint8_t* units, std::size_t count);

/// Writes the count code units at units, all plain (see ArePlainUnits), as bytes at out.
void NarrowPlainUnits(const std::uint8_t* units, std::size_t count, char* out);

/// Writes text as UTF-16 code units at out (text.size() of them, unaligned). Returns false,
/// having written some of them, when a character is not plain: that text needs real coding.
bool WidenPlainText(std::string_view text, std::uint8_t* out);

/// The same four, one character at a time: what the vector paths above must always agree with.
std::size_t PrintableAsciiRunByLoop(std::string_view text, bool braceEnds = false);
bool ArePlainUnitsByLoop(const std::uint8_t* units, std::size_t count);
void NarrowPlainUnitsByLoop(const std::uint8_t* units, std::size_t count, char* out);
bool WidenPlainTextByLoop(std::string_view text, std::uint8_t* out);

}  // namespace larkspur
