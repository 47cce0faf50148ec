#pragma once

#include <cstdarg>
#include <cstdint>
#include <string_view>

#include "engine/run_settings.h"

namespace larkspur {

/// Formats into MessageBuffer, mirrors it to the report and shows it; the ESC answer is ignored.
void ShowPiece(int colour, const char* format, ...) __attribute__((format(printf, 2, 3)));

/// Formats into MessageBuffer, mirrors it to the report and shows it; returns PageOut's answer.
int ShowMessage(int colour, const char* format, std::va_list args);

/// Mirrors text, formatted already, to the report and shows it; returns PageOut's answer. A text
/// longer than MessageBuffer holds goes to the report whole and to the screen in parts of it.
int ShowFormatted(int colour, std::string_view text);

/// As ShowPiece, storing the answer in interrupted; returns true after ESC at the page prompt.
bool ShowStored(int colour, const char* format, ...) __attribute__((format(printf, 2, 3)));

/// Formats a diagnostic line as std::printf does and prints it as plain output; for DebugPrintf.
void DebugWrite(const char* format, ...);

/// Prints a diagnostic line as plain output under -d; nothing otherwise. The run asks for it
/// on every object, so the flag is looked at where it is called.
template <typename... Args>
inline void DebugPrintf(const char* format, Args... args) {
  if (runSettings.debug != 0) [[unlikely]] DebugWrite(format, args...);
}

/// Prints lead and the code as "0x%x (%d)\n" (16-bit hexadecimal, signed decimal), plainly.
void PrintCodeFailure(const char* lead, std::int16_t ccode);

}  // namespace larkspur
