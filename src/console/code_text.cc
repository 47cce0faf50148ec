/*
 * Writes completion codes as text in both bases, returned by value so that several can appear in
 * one message.
 */
#include "console/code_text.h"

#include <cstdio>

#include "pc/display.h"

namespace larkspur {

// Without the 16-bit step, sign extension would make -601 print as fffffda7.
unsigned CodeHex(std::int16_t ccode) { return static_cast<std::uint16_t>(ccode); }

CodeText HexThenDecimal(std::int16_t ccode) {
  CodeText code{};
  std::snprintf(code.text, sizeof code.text, "0x%x (%d)", CodeHex(ccode), ccode);
  return code;
}

CodeText DecimalThenHex(std::int16_t ccode) {
  CodeText code{};
  std::snprintf(code.text, sizeof code.text, "%d (0x%x)", ccode, CodeHex(ccode));
  return code;
}

void PrintStepFailure(const char* step, std::int16_t ccode) {
  PlainPrintf("%s. ccode=%s\n", step, DecimalThenHex(ccode).text);
}

}  // namespace larkspur
