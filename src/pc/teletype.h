#pragma once

#include <string_view>

namespace larkspur {

/// Writes text into video memory at the BIOS cursor as DOS writes standard output: line feed
/// as a new line, carriage return, back space, tab stops of 8, the bell rung, scrolling at the
/// bottom, every other byte a character in the attribute already in its cell.
void TeletypeWrite(std::string_view text);

}  // namespace larkspur
