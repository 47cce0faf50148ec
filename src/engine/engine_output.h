#pragma once

#include <cstdint>

namespace larkspur {

/// Formats into MessageBuffer, writes it to the report when the report is on and shows it in
/// colour; the answer of the page prompt is not looked at.
void ShowPiece(int colour, const char* format, ...) __attribute__((format(printf, 2, 3)));

/// As ShowPiece, then stores the answer of the page prompt in runSettings.interrupted.
/// Returns true after ESC at the page prompt: the caller takes the exit path at once.
bool ShowStored(int colour, const char* format, ...) __attribute__((format(printf, 2, 3)));

/// Prints a diagnostic line as plain output under -d; nothing otherwise.
void DebugPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// Prints lead followed by the code as "0x%x (%d)\n" (16-bit hexadecimal, signed decimal),
/// as plain output.
void PrintCodeFailure(const char* lead, std::int16_t ccode);

}  // namespace larkspur
