/*
 * Checks the BIOS-style cursor, cell and scroll calls, and the faster whole-screen scroll,
 * directly on the global screen memory, which the fixture fills with a pattern and restores
 * afterwards. The character of a cell tells its original row and the attribute its column, so a
 * test can see where a moved cell came from. The last test keeps a plain copy of the screen, moves
 * its rows one by one and expects the same bytes from the real one.
 */
#include "pc/video.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace larkspur {
namespace {

class VideoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = ScreenMemory();
    savedCursor_ = BiosCursorWord();
    // Every cell holds its row letter in an attribute of its column.
    for (int row = 0; row < kScreenRows; ++row) {
      for (int column = 0; column < kScreenColumns; ++column) {
        Cell(row, column)[0] = static_cast<std::uint8_t>('A' + row);
        Cell(row, column)[1] = static_cast<std::uint8_t>(column);
      }
    }
  }
  void TearDown() override {
    ScreenMemory() = saved_;
    BiosCursorWord() = savedCursor_;
  }
  static std::uint8_t* Cell(int row, int column) {
    return &ScreenMemory().bytes[static_cast<std::size_t>(row * 160 + column * 2)];
  }

 private:
  VideoMemory saved_;
  std::uint16_t savedCursor_ = 0;
};

TEST_F(VideoTest, SetCursorAndReadTheCellUnderIt) {
  BiosSetCursor(3, 70);
  // Row 3 is the high byte and column 70, 0x46, the low one. The cell below comes back the other
  // way: the character in the low byte and the attribute in the high one.
  EXPECT_EQ(0x0346, BiosCursorWord());
  EXPECT_EQ(('D' | (70 << 8)), BiosReadCell());
  BiosSetCursor(25, 0);
  // Row 25 is past the last row, so the result is a blank, 0x20, in attribute 7 rather than bytes
  // from behind the screen.
  EXPECT_EQ(0x0720, BiosReadCell()) << "off the screen";
}

TEST_F(VideoTest, ScrollUpMovesTheWindowAndBlanksWhatComesIn) {
  // Two lines up in rows 1 to 5 and columns 10 to 20, both ends included. Row 1 receives D from
  // row 3, row 3 receives F from row 5, and rows 4 and 5 become blank in 0x1E.
  BiosScrollUp(2, 1, 10, 5, 20, 0x1E);
  EXPECT_EQ('D', Cell(1, 10)[0]);
  EXPECT_EQ(10, Cell(1, 10)[1]);
  EXPECT_EQ('F', Cell(3, 20)[0]);
  EXPECT_EQ(' ', Cell(4, 15)[0]);
  EXPECT_EQ(0x1E, Cell(5, 20)[1]);
  EXPECT_EQ('B', Cell(1, 9)[0]) << "left of the window";
  EXPECT_EQ('B', Cell(1, 21)[0]) << "right of the window";
  EXPECT_EQ('G', Cell(6, 15)[0]) << "below the window";
}

TEST_F(VideoTest, ScrollOfNoLinesOrTooManyBlanksTheWindow) {
  // The window is 25 rows high, so a scroll by 25 or more leaves none of its old rows, and 0
  // stands for clearing the whole window.
  const int kLines[] = {0, 25, 200};
  for (int lines : kLines) {
    SCOPED_TRACE(lines);
    // Puts the row letters back, which the previous scroll has blanked.
    SetUp();
    BiosScrollUp(static_cast<std::uint8_t>(lines), 0, 0, 24, 79, 0x1F);
    for (int row = 0; row < kScreenRows; ++row) {
      for (int column = 0; column < kScreenColumns; ++column) {
        ASSERT_EQ(' ', Cell(row, column)[0]);
        ASSERT_EQ(0x1F, Cell(row, column)[1]);
      }
    }
  }
}

TEST_F(VideoTest, UpsideDownWindowChangesNothing) {
  // Here the bottom row 4 is above the top row 5; in the next call the right column 10 is left of
  // the left column 11.
  BiosScrollUp(0, 5, 5, 4, 10, 0x1F);
  BiosScrollUp(0, 5, 11, 6, 10, 0x1F);
  EXPECT_EQ('F', Cell(5, 5)[0]);
  EXPECT_EQ('F', Cell(5, 10)[0]);
}

// The screen writer's scrolls renumber the rows; whoever looks between them, in any of the ways
// there are, sees the screen that moving every row would have left.
TEST_F(VideoTest, RenumberedRowsAreInPlaceWheneverTheScreenIsRead) {
  // One full turn of the 25 rows, one scroll less and one more, and 61, which goes round more than
  // twice.
  const int kScrolls[] = {1, 24, 25, 26, 61};
  for (int scrolls : kScrolls) {
    SCOPED_TRACE(scrolls);
    SetUp();
    VideoMemory expected = ScreenMemory();
    for (int k = 0; k < scrolls; ++k) {
      const auto fill = static_cast<std::uint8_t>('a' + k % 26);
      ScrollScreenUp(fill, 0x1E);
      // Writes through the renumbered rows: this has to reach the row now shown as row 3. Byte 7
      // is the attribute of column 3.
      ScreenRow(3)[7] = static_cast<std::uint8_t>(k);
      std::copy(expected.bytes.begin() + 160, expected.bytes.end(), expected.bytes.begin());
      for (int column = 0; column < kScreenColumns; ++column) {
        expected.bytes[static_cast<std::size_t>(24 * 160 + column * 2)] = fill;
        expected.bytes[static_cast<std::size_t>(24 * 160 + column * 2 + 1)] = 0x1E;
      }
      // Set after the copy moves up, in the same order as on the real screen, so marks from
      // earlier rounds have already moved up with their rows.
      expected.bytes[3 * 160 + 7] = static_cast<std::uint8_t>(k);
      // Reads a single cell now and then between scrolls, first at k = 3, from row 3, column 4,
      // which is bytes 8 and 9 of that row.
      if (k % 7 == 3) {
        BiosSetCursor(static_cast<std::uint8_t>(k % 25), 4);
        ASSERT_EQ(expected.bytes[static_cast<std::size_t>(k % 25 * 160 + 8)] |
                      expected.bytes[static_cast<std::size_t>(k % 25 * 160 + 9)] << 8,
                  BiosReadCell());
      }
      if (k % 11 == 5) {
        // A scroll of rows 20 to 24 alone has to find the renumbered rows in place, and the next
        // full scroll has to carry on from its result.
        BiosScrollUp(1, 20, 0, 24, 79, 0x1F);
        std::copy(expected.bytes.begin() + 21 * 160, expected.bytes.end(),
                  expected.bytes.begin() + 20 * 160);
        for (int column = 0; column < kScreenColumns; ++column) {
          expected.bytes[static_cast<std::size_t>(24 * 160 + column * 2)] = ' ';
          expected.bytes[static_cast<std::size_t>(24 * 160 + column * 2 + 1)] = 0x1F;
        }
      }
    }
    ASSERT_EQ(expected.bytes, ScreenMemory().bytes);
    EXPECT_EQ(expected.bytes[24 * 160], ScreenRow(24)[0]) << "the writer finds the rows in place";
  }
}

}  // namespace
}  // namespace larkspur
