#include "pc/teletype.h"

#include "pc/video.h"

namespace larkspur {
namespace {

constexpr int kRowBytes = kScreenColumns * 2;

struct Cursor {
  int row;
  int column;
};

Cursor ReadCursor() {
  std::uint16_t word = BiosCursorWord();
  Cursor cursor{word >> 8, word & 0xFF};
  // A cursor parked off the screen writes from the bottom row, where DOS would scroll.
  if (cursor.row >= kScreenRows) cursor.row = kScreenRows - 1;
  if (cursor.column >= kScreenColumns) cursor.column = kScreenColumns - 1;
  return cursor;
}

std::uint8_t& AttributeAt(int row, int column) {
  return ScreenMemory().bytes[static_cast<std::size_t>(row * kRowBytes + column * 2 + 1)];
}

// Moves to the next row; at the bottom the screen scrolls, the new row taking the
// attribute of the cell the cursor was on, as the BIOS teletype does.
void NextRow(Cursor& cursor) {
  if (cursor.row + 1 < kScreenRows) {
    ++cursor.row;
    return;
  }
  std::uint8_t attribute = AttributeAt(cursor.row, cursor.column);
  BiosScrollUp(1, 0, 0, kScreenRows - 1, kScreenColumns - 1, attribute);
}

void PutCharacter(Cursor& cursor, std::uint8_t c) {
  ScreenMemory().bytes[static_cast<std::size_t>(cursor.row * kRowBytes + cursor.column * 2)] = c;
  if (++cursor.column == kScreenColumns) {
    cursor.column = 0;
    NextRow(cursor);
  }
}

}  // namespace

void TeletypeWrite(std::string_view text) {
  Cursor cursor = ReadCursor();
  for (unsigned char c : text) {
    switch (c) {
      case '\n':
        // Text lines end in a line feed alone here; DOS wrote CR LF for them.
        cursor.column = 0;
        NextRow(cursor);
        break;
      case '\r':
        cursor.column = 0;
        break;
      case '\b':
        if (cursor.column > 0) --cursor.column;
        break;
      case '\a':
        Beep();
        break;
      case '\t':
        do {
          PutCharacter(cursor, ' ');
        } while (cursor.column % 8 != 0);
        break;
      default:
        PutCharacter(cursor, c);
    }
  }
  BiosSetCursor(static_cast<std::uint8_t>(cursor.row), static_cast<std::uint8_t>(cursor.column));
}

}  // namespace larkspur
