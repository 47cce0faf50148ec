#pragma once

#include <cstdint>

namespace larkspur {

/// A completion code written out for a message; text is NUL-terminated.
struct CodeText {
  char text[24];
};

/// Returns the 16-bit pattern of a completion code, for a "%x" (-601 gives 0xfda7).
unsigned CodeHex(std::int16_t ccode);

/// Returns "0x%x (%d)" for the code: 16-bit hexadecimal, then signed decimal ("0xfda7 (-601)").
CodeText HexThenDecimal(std::int16_t ccode);

/// Returns "%d (0x%x)" for the code: signed decimal, then 16-bit hexadecimal ("-601 (0xfda7)").
CodeText DecimalThenHex(std::int16_t ccode);

/// Prints the numbered-step failure line "<step>. ccode=%d (0x%x)\n" as plain output;
/// step is the text before the dot, such as "12" or "4(1)".
void PrintStepFailure(const char* step, std::int16_t ccode);

}  // namespace larkspur
