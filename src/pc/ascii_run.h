#pragma once

#include <cstddef>
#include <string_view>

namespace larkspur {

/// Returns the length of the run of printable ASCII (0x20 to 0x7E) that text starts with: the
/// characters that stand for themselves in code page 850, in UTF-8 and on every display. With
/// braceEnds, a "{" ends the run too.
std::size_t PrintableAsciiRun(std::string_view text, bool braceEnds = false);

/// Returns the length of the run of printable ASCII and line feeds that text starts with.
std::size_t AsciiLinesRun(std::string_view text);

}  // namespace larkspur
