#pragma once

#include <cstdarg>
#include <cstddef>

namespace larkspur {

/// Formats as std::vsnprintf does, for a format of plain text, "%%" and "%s" conversions (each
/// with the "-" flag and a width at most) whose texts are not null. Returns the length of the
/// text written to out (terminated), or -1 when the format holds anything else or the text does
/// not fit in size; out is then left in no defined state.
int FormatTexts(char* out, std::size_t size, const char* format, std::va_list args);

}  // namespace larkspur
