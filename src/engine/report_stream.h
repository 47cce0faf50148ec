#pragma once

namespace larkspur {

/// Formats into the report file (UTF-8, control bytes but the line feed as glyphs) when the
/// report is on and open; does nothing otherwise.
void ReportPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// Writes MessageBuffer to the report (when on), then shows it in colour.
/// Returns 1 after ESC at the page prompt, else 0.
int MirrorMessage(int colour);

/// Formats into MessageBuffer (cut to its size), then does MirrorMessage.
int MirrorPrintf(int colour, const char* format, ...) __attribute__((format(printf, 2, 3)));

/// Closes the report stream; nothing when none is open.
void CloseReport();

}  // namespace larkspur
