#include "pc/video.h"

#include <gtest/gtest.h>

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
  EXPECT_EQ(0x0346, BiosCursorWord());
  EXPECT_EQ(('D' | (70 << 8)), BiosReadCell());
  BiosSetCursor(25, 0);
  EXPECT_EQ(0x0720, BiosReadCell()) << "off the screen";
}

TEST_F(VideoTest, ScrollUpMovesTheWindowAndBlanksWhatComesIn) {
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
  const int kLines[] = {0, 25, 200};
  for (int lines : kLines) {
    SCOPED_TRACE(lines);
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
  BiosScrollUp(0, 5, 5, 4, 10, 0x1F);
  BiosScrollUp(0, 5, 11, 6, 10, 0x1F);
  EXPECT_EQ('F', Cell(5, 5)[0]);
  EXPECT_EQ('F', Cell(5, 10)[0]);
}

}  // namespace
}  // namespace larkspur
