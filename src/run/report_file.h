#pragma once

namespace larkspur {

/// Formats into the report file (UTF-8) when the report is on and open; does nothing otherwise.
void ReportPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace larkspur
