#pragma once

#include <cstdint>
#include <string_view>

#include "pc/display.h"

namespace larkspur {

/// Shows text in colour (0 to 31, else yellow on green) and counts in lineCount the rows it
/// moves the cursor down (line ends, and wraps at the last column). While pagingOn is set, no
/// row leaves the screen unseen: the page prompt comes before a message that would push rows
/// shown since the last prompt off the screen (23 of 25 rows; fewer on a smaller terminal the
/// stream display writes to), and after a message that fills the page or is taller than it
/// (such a message is shown whole). With debug (-d) the text goes out as plain output,
/// uncounted and never paged. Returns 1 after ESC at the page prompt, else 0.
int PageOut(std::string_view text, int colour, std::int16_t& lineCount, std::int16_t& pagingOn,
            std::int16_t debug);

/// Where the next text goes on the screen as shown now (its size, the cursor's column) and how
/// many rows a page holds above its prompt, for code that must know before it shows some text
/// whether a page prompt would come among it.
struct PageSpot {
  ShownRoom room;
  int column;
  int pageRows;
};
PageSpot PageSpotNow();

/// The rows PageOut counts for text shown from column while paging is on, on a screen of room's
/// size; column moves on to where the text ends.
int CountRows(std::string_view text, int& column, const ShownRoom& room);

/// Puts the screen into bright white on blue; nothing with debug (-d).
void ScreenStart(std::int16_t debug);

/// Parks the cursor on row 24, column 1.
void ScreenEnd();

}  // namespace larkspur
