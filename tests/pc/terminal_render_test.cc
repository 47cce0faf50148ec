/*
 * Checks the escape sequences that Render produces by playing them back on an emulated terminal
 * and comparing its screen with the intended frame, so that most cases do not depend on the exact
 * bytes chosen. Render gets the frame the terminal shows, or null if that is unknown, the frame
 * wanted and, in some cases, the terminal's size. A few tests look at the output itself, where its
 * length or its absence matters.
 */
#include "pc/terminal_render.h"

#include "support/terminal_replay.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace larkspur {
namespace {

using testing::TerminalReplay;

// Writes into consecutive cells and gives newlines no special meaning. Offsets run on, so text
// going past column 79 continues in the next row: row 0, column 80 is byte 160, the start of row
// 1. The text has to end within row 24.
void PutText(Frame& frame, int row, int column, std::string_view text, std::uint8_t attribute) {
  for (unsigned char c : text) {
    std::size_t at = static_cast<std::size_t>(row * 160 + column * 2);
    frame.cells.bytes[at] = c;
    frame.cells.bytes[at + 1] = attribute;
    ++column;
  }
}

void Fill(Frame& frame, std::uint8_t c, std::uint8_t attribute) {
  for (std::size_t i = 0; i < frame.cells.bytes.size(); i += 2) {
    frame.cells.bytes[i] = c;
    frame.cells.bytes[i + 1] = attribute;
  }
}

Frame BlueScreen() {
  Frame frame;
  Fill(frame, ' ', 0x1F);
  return frame;
}

Frame TextScreen() {
  Frame frame = BlueScreen();
  for (int row = 0; row < kScreenRows; ++row) {
    // Each row has its own number and a foreground from 0 to 15 on background 1, so row 17 gets
    // 0x11. Cells behind the text keep 0x1F.
    PutText(frame, row, 0, "Line " + std::to_string(row) + " of text, and some more of it.",
            static_cast<std::uint8_t>(0x10 | (row % 16)));
  }
  frame.cursorRow = 24;
  frame.cursorColumn = 0;
  return frame;
}

// Renders current over last and plays the output back on a terminal showing last.
void ExpectReplayReproduces(const Frame& last, const Frame& current) {
  TerminalReplay replay;
  // The terminal must show last before the output arrives, since Render sends just the
  // differences. A changed cell that it missed would still hold its old content and turn up in
  // Difference.
  replay.Show(last);
  replay.Feed(Render(&last, current));
  EXPECT_EQ("", replay.Errors());
  EXPECT_EQ("", replay.Difference(current));
}

TEST(Render, UnchangedScreenRendersNothing) {
  const Frame frames[] = {Frame{}, BlueScreen(), TextScreen()};
  for (const Frame& frame : frames) EXPECT_EQ("", Render(&frame, frame));
}

TEST(Render, BlinkBitAloneIsNoChange) {
  Frame last = TextScreen();
  Frame current = last;
  // The top bit of the first cell's attribute: 0x10 becomes 0x90, which is shown in the same
  // colours.
  current.cells.bytes[1] |= 0x80;
  EXPECT_EQ("", Render(&last, current));
}

TEST(Render, ReplayOfChangesReproducesTheFrame) {
  struct Case {
    const char* name;
    // Builds the frame already on the terminal; change then edits a copy of it into the frame
    // wanted.
    std::function<Frame()> last;
    std::function<void(Frame&)> change;
  };
  const Case kCases[] = {
      {"one cell", TextScreen, [](Frame& f) { PutText(f, 10, 40, "X", 0x1F); }},
      {"last cell of the screen", TextScreen, [](Frame& f) { PutText(f, 24, 79, "Z", 0x4E); }},
      {"last cell then the next row", TextScreen,
       [](Frame& f) {
         // After a character in the last column a terminal may hold back its wrap until the next
         // one, so B shows whether the output still finds column 0 of row 4.
         PutText(f, 3, 79, "A", 0x1F);
         PutText(f, 4, 0, "B", 0x1F);
       }},
      {"colour only", TextScreen,
       [](Frame& f) {
         for (int c = 0; c < kScreenColumns; ++c) f.cells.bytes[5 * 160 + c * 2 + 1] = 0x2E;
       }},
      {"cells close together", TextScreen,
       [](Frame& f) {
         // Two unchanged cells lie between a and b, and three between b and c. Writing them again
         // or jumping over them must give the same picture, also where the colour changes at c.
         PutText(f, 7, 2, "a", 0x17);
         PutText(f, 7, 5, "b", 0x17);
         PutText(f, 7, 9, "c", 0x1C);
       }},
      {"whole screen scrolled", TextScreen,
       [](Frame& f) {
         Frame before = f;
         for (int row = 0; row < kScreenRows - 1; ++row) {
           for (int i = 0; i < 160; ++i) {
             f.cells.bytes[static_cast<std::size_t>(row * 160 + i)] =
                 before.cells.bytes[static_cast<std::size_t>((row + 1) * 160 + i)];
           }
         }
         PutText(f, 24, 0, std::string(80, ' '), 0x1E);
       }},
      {"blank run to the end of a row", TextScreen,
       [](Frame& f) { PutText(f, 2, 4, std::string(76, ' '), 0x1A); }},
      {"short blank run at the end", TextScreen,
       [](Frame& f) { PutText(f, 2, 76, "    ", 0x1A); }},
      {"blank run in two colours", TextScreen,
       [](Frame& f) {
         // Two adjoining blank runs, columns 10 to 39 and 40 to 79, on different backgrounds:
         // clearing the rest of the row in one colour would spoil one of them.
         PutText(f, 2, 10, std::string(30, ' '), 0x1A);
         PutText(f, 2, 40, std::string(40, ' '), 0x2E);
       }},
      {"whole screen cleared", TextScreen, [](Frame& f) { Fill(f, ' ', 0x1F); }},
      {"text on a cleared screen", BlueScreen,
       [](Frame& f) { PutText(f, 0, 0, "Press any key to continue", 0x1E); }},
      {"control codes and high bytes as glyphs", BlueScreen,
       [](Frame& f) { PutText(f, 1, 0, "\x01\x07\x08\x09\x0A\x0D\x1B\x7F\x82\xC9\xFF", 0x1F); }},
      {"cursor moves only", TextScreen,
       [](Frame& f) {
         f.cursorRow = 12;
         f.cursorColumn = 61;
       }},
      {"cursor parked off the screen", TextScreen, [](Frame& f) { f.cursorRow = 25; }},
      {"every colour pair", BlueScreen,
       [](Frame& f) {
         // Values 0 to 127 leave the blink bit clear and combine 16 foregrounds with 8
         // backgrounds. Forty fit in a row, two cells each: 85 lands in row 2, column 10.
         for (int a = 0; a < 128; ++a) {
           PutText(f, a / 40, (a % 40) * 2, "Ab", static_cast<std::uint8_t>(a));
         }
       }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Frame last = c.last();
    Frame current = last;
    c.change(current);
    ExpectReplayReproduces(last, current);
  }
}

TEST(Render, CursorComesBackAfterBeingParkedOffTheScreen) {
  Frame last = TextScreen();
  // Row 25 is just below the last row. The cursor has to come back at row 3 although no cell
  // changes.
  last.cursorRow = 25;
  Frame current = last;
  current.cursorRow = 3;
  ExpectReplayReproduces(last, current);
}

TEST(Render, OneChangedCellCostsOnlyAMoveAColourAndTheCharacter) {
  Frame last = TextScreen();
  Frame current = last;
  PutText(current, 10, 40, "X", 0x1F);
  // A cursor move there and back, one colour and the character.
  EXPECT_LE(Render(&last, current).size(), 30u);
}

TEST(Render, FirstRenderClearsAndDrawsEverythingWithinTheScreen) {
  const Frame frames[] = {BlueScreen(), TextScreen()};
  for (const Frame& frame : frames) {
    // A larger terminal with stale text: everything outside the 80 x 25 cells keeps the
    // terminal's own colours.
    TerminalReplay replay(30, 100);
    // Leaves red on blue switched on; many terminals clear with the current background, so the
    // first render has to reset the colours before it clears.
    replay.Feed("\x1b[31;44mstale text\r\nmore");
    replay.Feed(Render(nullptr, frame));
    EXPECT_EQ("", replay.Errors());
    EXPECT_EQ("", replay.Difference(frame));
    for (int row = 0; row < 30; ++row) {
      // Beside the frame the check starts at column 80; in rows 25 to 29, below it, at column 0.
      for (int column = row < kScreenRows ? kScreenColumns : 0; column < 100; ++column) {
        ASSERT_EQ(TerminalReplay::kDefaultColours, replay.AttributeAt(row, column))
            << row << "," << column;
        ASSERT_EQ(" ", replay.GlyphAt(row, column));
      }
    }
  }
}

// Every cell holds a character, so a row that wrapped or a cell drawn outside would show.
Frame FullScreen() {
  Frame frame = BlueScreen();
  for (int row = 0; row < kScreenRows; ++row) {
    std::string text;
    for (int column = 0; column < kScreenColumns; ++column) {
      // Each row starts one letter later than the row above, so text drawn a row too high or too
      // low differs as well.
      text += static_cast<char>('A' + (row + column) % 26);
    }
    PutText(frame, row, 0, text, static_cast<std::uint8_t>(0x10 | (row % 16)));
  }
  frame.cursorRow = 24;
  frame.cursorColumn = 61;
  return frame;
}

TEST(Render, SmallTerminalShowsTheCellsThatFitWithoutWrappingOrScrolling) {
  struct Case {
    int rows;
    int columns;
    int cursorRow;
    int cursorColumn;
  };
  const Case kCases[] = {
      {20, 70, 10, 30},  {20, 70, 24, 61}, {24, 80, 23, 79}, {25, 79, 24, 78},
      {25, 79, 24, 79},  {1, 1, 0, 0},     {40, 60, 24, 59}, {10, 120, 9, 79},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.rows) + " x " + std::to_string(c.columns) + ", cursor at " +
                 std::to_string(c.cursorRow) + "," + std::to_string(c.cursorColumn));
    const TerminalSize size{c.rows, c.columns};
    Frame first = FullScreen();
    first.cursorRow = static_cast<std::uint8_t>(c.cursorRow);
    first.cursorColumn = static_cast<std::uint8_t>(c.cursorColumn);
    TerminalReplay replay(c.rows, c.columns);
    // Puts a stray character on the screen and moves the cursor, so the first render can count on
    // neither a blank terminal nor a cursor in the corner.
    replay.Feed("x");
    const std::string output = Render(nullptr, first, size);
    // A newline on the bottom row would scroll the terminal, so the rows have to be reached by
    // other means.
    EXPECT_EQ(std::string::npos, output.find('\n'));
    replay.Feed(output);
    EXPECT_EQ("", replay.Errors());
    EXPECT_EQ("", replay.Difference(first));

    // Changes in view and out of it, the last cells of rows and of the screen among them.
    Frame next = first;
    // Columns 75 to 79 are out of view at 70 columns and cut after the fourth letter at 79. The Z
    // in the corner is a change that even the 1 x 1 terminal shows.
    for (int row = 0; row < kScreenRows; ++row) PutText(next, row, 75, "vwxyz", 0x4E);
    PutText(next, 0, 0, "Z", 0x1F);
    next.cursorRow = 0;
    next.cursorColumn = 1;
    // Passing first as the last frame is right because it was drawn at this same size; cells
    // beyond it were not sent.
    replay.Feed(Render(&first, next, size));
    EXPECT_EQ("", replay.Errors());
    EXPECT_EQ("", replay.Difference(next));
  }
}

TEST(Render, ChangesOutsideASmallTerminalSendNothing) {
  Frame last = FullScreen();
  Frame current = last;
  // Columns 70 to 76 lie right of a terminal of 70 columns, and row 22 lies below one of 20 rows.
  // The cursor at 24,61 is out of view too and does not move.
  PutText(current, 3, 70, "outside", 0x4E);
  PutText(current, 22, 0, "below", 0x4E);
  EXPECT_EQ("", Render(&last, current, TerminalSize{20, 70}));
}

TEST(Render, GrowingBackShowsTheWholeScreen) {
  const Frame frame = FullScreen();
  TerminalReplay replay(30, 100);
  replay.Feed(Render(nullptr, frame, TerminalSize{20, 70}));
  // The cells beyond 20 x 70 have not been sent, so this render gets no last frame. Comparing the
  // frame with itself would find no change and leave them blank.
  replay.Feed(Render(nullptr, frame, TerminalSize{30, 100}));
  EXPECT_EQ("", replay.Errors());
  EXPECT_EQ("", replay.Difference(frame));
  // The cursor at 24,61 was outside the small terminal and is inside this one, so it has to be
  // visible again.
  EXPECT_TRUE(replay.cursorVisible());
}

TEST(AttributeSgr, MapsPcColoursToTerminalColours) {
  struct Case {
    std::uint8_t attribute;
    const char* sgr;
  };
  // The PC counts blue as 1 and red as 4, the terminal the other way round. In 0x1E, foreground 14
  // is bright plus 6, red and green, which is 3 for the terminal and gives 93; background 1 is
  // blue and gives 44. In 0x9F the top bit is dropped, so it equals 0x1F.
  const Case kCases[] = {
      {0x07, "\x1b[37;40m"}, {0x1F, "\x1b[97;44m"}, {0x1E, "\x1b[93;44m"},
      {0x2E, "\x1b[93;42m"}, {0x4C, "\x1b[91;41m"}, {0x9F, "\x1b[97;44m"},
      {0x36, "\x1b[33;46m"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.attribute);
    EXPECT_EQ(c.sgr, AttributeSgr(c.attribute));
  }
}

}  // namespace
}  // namespace larkspur
