#pragma once

#include <cstdint>

namespace larkspur {

/// Formats into MessageBuffer, mirrors it to the report and shows it; the ESC answer is ignored.
void ShowPiece(int colour, const char* format, ...) __attribute__((format(printf, 2, 3)));

/// As ShowPiece, storing the answer in interrupted; returns true after ESC at the page prompt.
bool ShowStored(int colour, const char* format, ...) __attribute__((format(printf, 2, 3)));

/// Prints a diagnostic line as plain output under -d; nothing otherwise.
void DebugPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// Prints lead and the code as "0x%x (%d)\n" (16-bit hexadecimal, signed decimal), plainly.
void PrintCodeFailure(const char* lead, std::int16_t ccode);

}  // namespace larkspur
