#pragma once

#include <cstdint>
#include <string_view>

namespace larkspur {

/// Shows text in colour (0 to 31, else yellow on green) and pauses with the
/// page prompt once more than 22 lines went by while pagingOn is set. With debug (-d) the
/// text goes out as plain output, uncounted and never paged.
/// Returns 1 after ESC at the page prompt, else 0.
int PageOut(std::string_view text, int colour, std::int16_t& lineCount, std::int16_t& pagingOn,
            std::int16_t debug);

/// Puts the screen into bright white on blue; nothing with debug (-d).
void ScreenStart(std::int16_t debug);

/// Parks the cursor on row 24, column 1.
void ScreenEnd();

}  // namespace larkspur
