#include "pc/video.h"

#include "pc/display.h"

#include <cstring>

namespace larkspur {
namespace {

// The screen DOS leaves behind: blanks in light grey on black, so text written
// before the program sets its colours stays readable.
VideoMemory MakeStartScreen() {
  VideoMemory memory;
  for (std::size_t i = 0; i < memory.bytes.size(); i += 2) {
    memory.bytes[i] = ' ';
    memory.bytes[i + 1] = 0x07;
  }
  return memory;
}

constexpr std::size_t kRowBytes = kScreenColumns * 2;

VideoMemory screenMemory = MakeStartScreen();
// The row of screenMemory that holds screen row 0 while scrolls of the screen writer are not yet
// put in place; the rows after it hold the screen rows that follow, and wrap round to row 0.
int firstRow = 0;

std::size_t CellOffset(int row, int column) {
  return static_cast<std::size_t>(row * kScreenColumns * 2 + column * 2);
}

// Puts the rows back in screen order.
void SettleRows() {
  if (firstRow == 0) return;
  const std::size_t headBytes = static_cast<std::size_t>(firstRow) * kRowBytes;
  const std::size_t tailBytes = screenMemory.bytes.size() - headBytes;
  VideoMemory ordered;
  std::memcpy(ordered.bytes.data(), screenMemory.bytes.data() + headBytes, tailBytes);
  std::memcpy(ordered.bytes.data() + tailBytes, screenMemory.bytes.data(), headBytes);
  screenMemory = ordered;
  firstRow = 0;
}

}  // namespace

VideoMemory& ScreenMemory() {
  SettleRows();
  return screenMemory;
}

std::uint8_t* ScreenRow(int row) {
  int stored = firstRow + row;
  if (stored >= kScreenRows) stored -= kScreenRows;
  return screenMemory.bytes.data() + static_cast<std::size_t>(stored) * kRowBytes;
}

void ScrollScreenUp(std::uint8_t fill, std::uint8_t attribute) {
  // The old top row becomes the new bottom row.
  std::uint8_t* bottom = ScreenRow(0);
  firstRow = firstRow + 1 == kScreenRows ? 0 : firstRow + 1;
  // Four cells at a time: the row is copies of one eight-byte run of fill and attribute.
  const std::uint8_t four[8] = {fill, attribute, fill, attribute, fill, attribute, fill, attribute};
  static_assert(kRowBytes % sizeof four == 0);
#pragma GCC unroll 20
  for (std::size_t at = 0; at < kRowBytes; at += sizeof four) {
    std::memcpy(bottom + at, four, sizeof four);
  }
}

std::uint16_t BiosReadCell() {
  const std::uint16_t cursorWord = BiosCursorWord();
  int row = cursorWord >> 8;
  int column = cursorWord & 0xFF;
  // A cursor parked off the screen reads as a blank in light grey, as the
  // adapter returns for memory beyond the page.
  if (row >= kScreenRows || column >= kScreenColumns) return 0x0720;
  SettleRows();
  std::size_t at = CellOffset(row, column);
  return static_cast<std::uint16_t>(screenMemory.bytes[at] | (screenMemory.bytes[at + 1] << 8));
}

void BiosScrollUp(std::uint8_t lines, std::uint8_t top, std::uint8_t left, std::uint8_t bottom,
                  std::uint8_t right, std::uint8_t attribute) {
  if (bottom >= kScreenRows) bottom = kScreenRows - 1;
  if (right >= kScreenColumns) right = kScreenColumns - 1;
  if (top > bottom || left > right) return;
  int height = bottom - top + 1;
  if (lines == 0 || lines > height) lines = static_cast<std::uint8_t>(height);
  auto& bytes = ScreenMemory().bytes;
  for (int row = top; row <= bottom; ++row) {
    int from = row + lines;
    for (int column = left; column <= right; ++column) {
      std::size_t to = CellOffset(row, column);
      if (from <= bottom) {
        std::size_t source = CellOffset(from, column);
        bytes[to] = bytes[source];
        bytes[to + 1] = bytes[source + 1];
      } else {
        bytes[to] = ' ';
        bytes[to + 1] = attribute;
      }
    }
  }
}

void Beep() { RingBell(); }

}  // namespace larkspur
