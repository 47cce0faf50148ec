/*
 * Exercises the formatted writer AttrPrintf and its companions against simulated screen memory,
 * where a cell is a character byte followed by an attribute byte and a row takes 160 bytes. Text
 * starts at the BIOS cursor in the current attribute, which "%a" directives change and videoState
 * keeps between calls. Each write moves the cursor, wraps or scrolls as needed, and reports its
 * characters to the display. Later tests cover recolouring a rectangle, setting the cursor and
 * clearing the screen. Cursor, attribute and cells are shared state, so loops over cases reset
 * whatever the next case depends on.
 */
#include "console/screen_writer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "console/console_fixture.h"
#include "pc/video.h"

namespace larkspur {
namespace {

class ScreenWriter : public testing::ConsoleTest {};

TEST_F(ScreenWriter, WritesCellsInTheAttributeAtTheBiosCursor) {
  PutCursor(3, 10);
  // The directive fills no cell and is not counted, so the result is 2 and the text starts right
  // at column 10.
  EXPECT_EQ(2, AttrPrintf("%a1Eab"));
  EXPECT_EQ("          ab", Row(3));
  EXPECT_EQ(0x1E, Attr(3, 10));
  EXPECT_EQ(0x1E, Attr(3, 11));
  EXPECT_EQ(0x07, Attr(3, 12));
  EXPECT_EQ(3, CursorRow());
  EXPECT_EQ(12, CursorColumn());
}

TEST_F(ScreenWriter, DirectivesAndUnknownLetters) {
  struct Case {
    const char* name;
    // A callable per case lets each one pass its own number and types of variadic arguments.
    std::function<int()> write;
    const char* row;
    std::uint8_t attribute;  // of the cell in column 0
  };
  // Only the handled directives take arguments: "%d" just writes its letter. Flags, width and
  // precision are skipped, yet each star must use up its argument, or "%s" would take the 9 for
  // its text. "%a" reads at most two hex digits, so "%a1fa" sets 0x1F and writes "a". For "%c",
  // 0x100 | 'R' is 0x152, whose low byte 0x52 is 'R' again.
  const Case kCases[] = {
      {"percent", [] { return AttrPrintf("100%%"); }, "100%", 0x07},
      {"lone final percent", [] { return AttrPrintf("ab%"); }, "ab", 0x07},
      {"unknown letter", [] { return AttrPrintf("%d%x"); }, "dx", 0x07},
      {"percent inside %s text", [] { return AttrPrintf("%s", "50%d"); }, "50%d", 0x07},
      {"%c low byte", [] { return AttrPrintf("%c%c", 'Q', 0x100 | 'R'); }, "QR", 0x07},
      {"flags, width and precision", [] { return AttrPrintf("%-08.3s|%+ #5c", "hey", 'z'); },
       "hey|z", 0x07},
      {"star width takes its argument", [] { return AttrPrintf("%*.*s!", 9, 2, "ok"); }, "ok!",
       0x07},
      {"%a* from the argument", [] { return AttrPrintf("%a*x", 0x4F); }, "x", 0x4F},
      {"%a one hex digit", [] { return AttrPrintf("%aEx"); }, "x", 0x0E},
      {"%a two hex digits, lower case", [] { return AttrPrintf("%a1fa"); }, "a", 0x1F},
      {"%a without a value writes a", [] { return AttrPrintf("%az"); }, "az", 0x07},
      {"null text", [] { return AttrPrintf("<%s>", static_cast<const char*>(nullptr)); }, "<>",
       0x07},
      {"glyph of a control code", [] { return AttrPrintf("\x01\x1B%c", 0x7F); }, "\x01\x1B\x7F",
       0x07},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Reset();
    const int written = c.write();
    EXPECT_EQ(c.row, Row(0));
    // Row drops trailing blanks, so this comparison holds only for cases whose text does not end
    // in a space.
    EXPECT_EQ(static_cast<int>(Row(0).size()), written);
    EXPECT_EQ(c.attribute, Attr(0, 0));
  }
}

TEST_F(ScreenWriter, TextBeforeTheDirectiveKeepsTheOldAttribute) {
  AttrPrintf("%a1Aab%a1Ccd");
  // Characters before a directive must be stored before the attribute changes: 'b' in column 1
  // keeps 0x1A and 'c' in column 2 gets 0x1C.
  EXPECT_EQ(0x1A, Attr(0, 1));
  EXPECT_EQ(0x1C, Attr(0, 2));
}

TEST_F(ScreenWriter, AttributeLastsAcrossCalls) {
  // The star takes the attribute from the argument, here 30 or 0x1E, and with no text the cursor
  // stays put.
  AttrPrintf("%a*", 30);
  EXPECT_EQ(0, CursorColumn());
  AttrPrintf("%s", "hi");
  EXPECT_EQ(30, Attr(0, 0));
  EXPECT_EQ(30, Attr(0, 1));
  EXPECT_EQ(30, videoState.attribute);
}

TEST_F(ScreenWriter, ControlCodesMoveTheCursor) {
  struct Case {
    const char* name;
    int row, column;  // start
    const char* text;
    int endRow, endColumn;
  };
  // A tab goes to the next multiple of 8, even from a multiple: 3 goes to 8 and 8 to 16. From 78
  // that is 80, which is column 0 of the next row. Eighty characters have already wrapped to row 4
  // when the line feed moves on to row 5.
  const Case kCases[] = {
      {"line feed", 3, 5, "\n", 4, 0},
      {"carriage return", 3, 5, "\r", 3, 0},
      {"vertical tab", 3, 5, "\v", 4, 5},
      {"back space", 3, 5, "\b", 3, 4},
      {"back space at column 0", 3, 0, "\b\b", 3, 0},
      {"tab from column 0", 3, 0, "\t", 3, 8},
      {"tab from column 3", 3, 3, "\t", 3, 8},
      {"tab from column 8", 3, 8, "\t", 3, 16},
      {"tab wraps", 3, 78, "\t", 4, 0},
      {"80 characters then line feed", 3, 0,
       "12345678901234567890123456789012345678901234567890123456789012345678901234567890\n", 5, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Reset();
    PutCursor(c.row, c.column);
    AttrPrintf("%s", c.text);
    EXPECT_EQ(c.endRow, CursorRow());
    EXPECT_EQ(c.endColumn, CursorColumn());
  }
}

TEST_F(ScreenWriter, TabWritesSpaceCellsInTheAttribute) {
  Fill('x', 0x07);
  PutCursor(0, 2);
  AttrPrintf("%a1B\tA");
  // The tab fills columns 2 to 7, 'A' lands in column 8, and the remaining 80 - 9 = 71 cells keep
  // their 'x'.
  EXPECT_EQ("xx      A" + std::string(71, 'x'), Row(0));
  EXPECT_EQ(0x07, Attr(0, 1));
  EXPECT_EQ(0x1B, Attr(0, 2));
  EXPECT_EQ(0x1B, Attr(0, 7));
}

TEST_F(ScreenWriter, EightyCharactersThenNewlineLeaveAnEmptyRow) {
  AttrPrintf("%s\n%s", std::string(80, 'x').c_str(), "next");
  EXPECT_EQ(std::string(80, 'x'), Row(0));
  // The 80th character already moves the cursor to row 1, so the newline leaves that row empty.
  EXPECT_EQ("", Row(1));
  EXPECT_EQ("next", Row(2));
}

TEST_F(ScreenWriter, LongTextWrapsEagerly) {
  const std::string text = std::string(80, 'a') + std::string(80, 'b') + "ccc";
  // The result counts characters across wraps: 80 + 80 + 3 = 163.
  EXPECT_EQ(163, AttrPrintf("%s", text.c_str()));
  EXPECT_EQ(std::string(80, 'a'), Row(0));
  EXPECT_EQ(std::string(80, 'b'), Row(1));
  EXPECT_EQ("ccc", Row(2));
  EXPECT_EQ(2, CursorRow());
  EXPECT_EQ(3, CursorColumn());
  // The same run as ordinary format text is written the same way.
  Reset();
  // The text has no percent sign, so it can serve as the format itself.
  EXPECT_EQ(163, AttrPrintf(text.c_str()));
  EXPECT_EQ("ccc", Row(2));
}

TEST_F(ScreenWriter, RunsOfEveryLengthFillJustTheirCells) {
  for (int column : {0, 5}) {
    // Up to 36, so that both runs and the byte between them fit in the row.
    for (int length = 1; length <= 36; ++length) {
      SCOPED_TRACE(::testing::Message() << length << " from column " << column);
      Reset();
      Fill('.', 0x07);
      std::string text;
      for (int k = 0; k < length; ++k) text += static_cast<char>('A' + k % 26);
      PutCursor(2, column);
      // A byte past ASCII ends the run, and the text after it is a run of its own.
      AttrPrintf("%a1E%s\x82%s", text.c_str(), text.c_str());
      const std::string expected = std::string(static_cast<std::size_t>(column), '.') + text +
                                   "\x82" + text + std::string(80 - column - 2 * length - 1, '.');
      EXPECT_EQ(expected, Row(2));
      EXPECT_TRUE(column == 0 || RowAttr(2, 0x07, 0, column - 1));
      // Two runs and the byte between them make 2 * length + 1 cells, so the last coloured column
      // is column + 2 * length and the next one must still be 0x07.
      EXPECT_TRUE(RowAttr(2, 0x1E, column, column + 2 * length));
      EXPECT_EQ(0x07, Attr(2, column + 2 * length + 1));
      EXPECT_EQ(column + 2 * length + 1, CursorColumn());
      EXPECT_EQ(text + "\x82" + text, display.noted);
    }
  }
}

TEST_F(ScreenWriter, LongTextAtTheBottomScrollsEachTimeItWraps) {
  PutCursor(23, 78);
  const std::string text = std::string(2, 'a') + std::string(80, 'b') + std::string(85, 'c');
  EXPECT_EQ(167, AttrPrintf("%a1E%s", text.c_str()));
  // The two 'a' fill row 23 and wrap to row 24 without a scroll. Filling row 24 with 'b' scrolls
  // once and filling it again with 'c' scrolls a second time, which lifts the 'a' to row 21 and
  // leaves five 'c' at the bottom.
  EXPECT_EQ(std::string(78, ' ') + "aa", Row(21));
  EXPECT_EQ(std::string(80, 'b'), Row(22));
  EXPECT_EQ(std::string(80, 'c'), Row(23));
  EXPECT_EQ("ccccc", Row(24));
  EXPECT_TRUE(RowAttr(23, 0x1E));
  // Scrolling carries attributes along with characters: the cell just before the 'a' still has the
  // colour of the original blank screen.
  EXPECT_EQ(0x07, Attr(21, 77));
  EXPECT_EQ(24, CursorRow());
  EXPECT_EQ(5, CursorColumn());
  EXPECT_EQ(text, display.noted);
}

TEST_F(ScreenWriter, LastCellOfTheScreenScrollsAtOnce) {
  PutChar(0, 0, 'T');
  PutChar(1, 0, 'U');
  PutCursor(24, 79);
  AttrPrintf("%a1FZ");
  // The scroll drops row 0 with its 'T' and moves 'U' up into its place, while 'Z' goes from row
  // 24 to row 23.
  EXPECT_EQ("U", Row(0));
  EXPECT_EQ('Z', Char(23, 79));
  EXPECT_EQ(0x1F, Attr(23, 79));
  EXPECT_TRUE(BlankRow(24, 0x1F));
  EXPECT_EQ(24, CursorRow());
  EXPECT_EQ(0, CursorColumn());
}

TEST_F(ScreenWriter, ScrolledRowsTakeTheAttributeOfTheMoment) {
  PutCursor(24, 0);
  // The newline comes after the second directive, so the row it scrolls in is blanked in 0x1C
  // while "bottom" keeps 0x1A.
  AttrPrintf("%a1Abottom%a1C\n");
  EXPECT_EQ("bottom", Row(23));
  EXPECT_EQ(0x1A, Attr(23, 0));
  EXPECT_TRUE(BlankRow(24, 0x1C));
  AttrPrintf("\v");  // a vertical tab at the bottom scrolls too
  EXPECT_EQ("bottom", Row(22));
  EXPECT_EQ(24, CursorRow());
}

TEST_F(ScreenWriter, BackSpaceAtColumnZeroNeverErasesTheRowAbove) {
  PutChar(4, 79, 'Q');
  PutChar(5, 0, 'R');
  PutCursor(5, 0);
  // The first back space cannot leave column 0, the space then overwrites 'R' and steps to column
  // 1, and the second back space returns to column 0.
  AttrPrintf("\b \b");
  EXPECT_EQ('Q', Char(4, 79));
  EXPECT_EQ(' ', Char(5, 0));
  EXPECT_EQ(5, CursorRow());
  EXPECT_EQ(0, CursorColumn());
}

TEST_F(ScreenWriter, FormFeedBlanksTheScreenInTheAttribute) {
  Fill('x', 0x07);
  PutCursor(10, 10);
  // The form feed blanks the screen in 0x4F, set just before it, and homes the cursor, so "hi"
  // starts at row 0, column 0.
  AttrPrintf("%a4F\fhi");
  EXPECT_EQ("hi", Row(0));
  for (int row = 1; row < 25; ++row) EXPECT_TRUE(BlankRow(row, 0x4F)) << row;
  EXPECT_EQ(0, CursorRow());
  EXPECT_EQ(2, CursorColumn());
}

TEST_F(ScreenWriter, BellBeepsAndWritesNothing) {
  AttrPrintf("a\ab");
  EXPECT_EQ("ab", Row(0));
  EXPECT_EQ(1, display.bells);
  // The bell reaches the display through its own call and is not among the noted characters.
  EXPECT_EQ("ab", display.noted);
}

TEST_F(ScreenWriter, TellsTheDisplayEveryCharacterInOrder) {
  AttrPrintf("a\tb%c\r\b\v\x01%s%%\f", 'c', "\nd");
  // The tab is told once, its spaces are only cells; the form feed is not told at all.
  EXPECT_EQ("a\tbc\r\b\v\x01\nd%", display.noted);
}

TEST_F(ScreenWriter, TellsTheDisplayWhereTheLinesOfEachPrintableRunEnd) {
  // Line feeds before, after and between other characters, and rows that wrap.
  const std::string texts[] = {
      "plain",         "one\n",         "\n\n",           "a\nb\x82" "c\nd",
      "a\n\x82" "b",    "\x82\n",        "a\tb\n\rc\n",    std::string(200, 'x') + "\ny",
      "\nz\n\x01",      "\x01\x02\x03",   "\fend\n\n\bx",
  };
  std::string all;
  for (const std::string& text : texts) {
    WriteScreenText(text);
    all += text;
  }
  EXPECT_EQ(0, display.wrongLines);
  EXPECT_NE(std::string::npos, display.noted.find("a\nb\x82" "c\nd"));
  EXPECT_EQ(all.size() - 1, display.noted.size());  // all but the form feed
}

TEST_F(ScreenWriter, CursorOffTheScreenIsBroughtBack) {
  PutCursor(40, 120);
  // Row 40, column 120 is first pulled back to row 24, column 79, the last cell of the screen.
  AttrPrintf("x");
  EXPECT_EQ('x', Char(23, 79));  // the last cell scrolled the screen at once
  EXPECT_EQ(24, CursorRow());
  EXPECT_EQ(0, CursorColumn());
}

TEST_F(ScreenWriter, FillAttributeRecoloursARectangle) {
  struct Case { int top, left, bottom, right, result; };
  // Both corners belong to the rectangle, so 2,3 to 2,3 is one cell. Column 80, row 25 and corners
  // in the wrong order give 1 and recolour nothing.
  const Case kCases[] = {
      {0, 0, 24, 79, 0}, {2, 3, 2, 3, 0}, {1, 5, 3, 9, 0}, {0, 0, 24, 80, 1},
      {0, 0, 25, 79, 1}, {3, 0, 2, 79, 1}, {0, 9, 24, 8, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.top << "," << c.left << " " << c.bottom << "," << c.right);
    Reset();
    Fill('t', 0x07);
    videoState.attribute = 0x1F;
    EXPECT_EQ(c.result, FillAttribute(static_cast<std::uint8_t>(c.top), static_cast<std::uint8_t>(c.left),
                                      static_cast<std::uint8_t>(c.bottom), static_cast<std::uint8_t>(c.right)));
    for (int row = 0; row < 25; ++row) {
      for (int column = 0; column < 80; ++column) {
        // For a refused rectangle this is false throughout, so the loop then proves that no cell
        // changed.
        const bool inside = c.result == 0 && row >= c.top && row <= c.bottom && column >= c.left &&
                            column <= c.right;
        ASSERT_EQ(inside ? 0x1F : 0x07, Attr(row, column)) << row << "," << column;
        ASSERT_EQ('t', Char(row, column));
      }
    }
  }
}

TEST_F(ScreenWriter, SetCursorKeepsMinusOneAndRefusesOffScreen) {
  struct Case { int row, column, result, endRow, endColumn; };
  // From row 7, column 9, a -1 keeps that coordinate: (-1, 5) ends at 7,5. If either value is
  // refused, neither is applied, so (25, 0) stays at 7,9.
  const Case kCases[] = {
      {-1, 5, 0, 7, 5},  {4, -1, 0, 4, 9},  {-1, -1, 0, 7, 9}, {24, 79, 0, 24, 79},
      {25, 0, 1, 7, 9},  {0, 80, 1, 7, 9},  {-2, 0, 1, 7, 9},  {0, -2, 1, 7, 9},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.row << "," << c.column);
    PutCursor(7, 9);
    EXPECT_EQ(c.result, SetCursor(c.row, c.column));
    EXPECT_EQ(c.endRow, CursorRow());
    EXPECT_EQ(c.endColumn, CursorColumn());
  }
}

TEST_F(ScreenWriter, ClearScreenUsesTheAttributeUnderTheCursor) {
  Fill('x', 0x07);
  // The attribute byte of row 6, column 3 is at 6 * 160 + 3 * 2 + 1 = 967. ClearScreen has to read
  // it before homing the cursor, or it would pick up the 0x07 of the first cell.
  ScreenMemory().bytes[6 * 160 + 3 * 2 + 1] = 0x1F;
  PutCursor(6, 3);
  ClearScreen();
  for (int row = 0; row < 25; ++row) EXPECT_TRUE(BlankRow(row, 0x1F)) << row;
  EXPECT_EQ(0, BiosCursorWord());
}

TEST_F(ScreenWriter, ClearScreenInHomesTheCursor) {
  Fill('x', 0x07);
  PutCursor(12, 40);
  // The attribute given is used as it is; the 0x07 under the cursor plays no part.
  ClearScreenIn(0x2E);
  for (int row = 0; row < 25; ++row) EXPECT_TRUE(BlankRow(row, 0x2E)) << row;
  EXPECT_EQ(0, BiosCursorWord());
}

}  // namespace
}  // namespace larkspur
