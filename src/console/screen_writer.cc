#include "console/screen_writer.h"

#include <cstdarg>
#include <cstring>

#include "pc/display.h"
#include "pc/video.h"

namespace larkspur {

VideoState videoState;

namespace {

constexpr int kLastRow = kScreenRows - 1;
constexpr int kLastColumn = kScreenColumns - 1;
constexpr std::size_t kLineBufferLength = sizeof videoState.lineBuffer - 1;

std::uint8_t* CellAt(int row, int column) {
  return ScreenMemory().bytes.data() + row * kScreenColumns * 2 + column * 2;
}

// Rows 1 to 24 move up one row; the new bottom row is blank in the current attribute.
void ScrollUpOne() {
  std::uint8_t* screen = ScreenMemory().bytes.data();
  constexpr std::size_t kRowBytes = kScreenColumns * 2;
  std::memmove(screen, screen + kRowBytes, kRowBytes * kLastRow);
  std::uint8_t* bottom = CellAt(kLastRow, 0);
  for (int column = 0; column < kScreenColumns; ++column) {
    bottom[column * 2] = videoState.fillChar;
    bottom[column * 2 + 1] = videoState.attribute;
  }
  videoState.cursorRow = kLastRow;
}

void NextRow() {
  if (videoState.cursorRow >= kLastRow) {
    ScrollUpOne();
  } else {
    ++videoState.cursorRow;
  }
}

// One cell at the cursor, then the cursor moves right and wraps at once past column 79.
void PutCell(std::uint8_t c) {
  std::uint8_t* cell = CellAt(videoState.cursorRow, videoState.cursorColumn);
  cell[0] = c;
  cell[1] = videoState.attribute;
  if (videoState.cursorColumn >= kLastColumn) {
    videoState.cursorColumn = 0;
    NextRow();
  } else {
    ++videoState.cursorColumn;
  }
}

void FormFeed() {
  std::uint8_t* screen = ScreenMemory().bytes.data();
  for (int cell = 0; cell < kScreenRows * kScreenColumns; ++cell) {
    screen[cell * 2] = videoState.fillChar;
    screen[cell * 2 + 1] = videoState.attribute;
  }
  videoState.cursorRow = 0;
  videoState.cursorColumn = 0;
}

// Writes one character, acting on the control codes the writer knows.
void WriteChar(std::uint8_t c) {
  ++videoState.outputCount;
  switch (c) {
    case '\n':
      NoteScreenChar(c);
      videoState.cursorColumn = 0;
      NextRow();
      return;
    case '\r':
      NoteScreenChar(c);
      videoState.cursorColumn = 0;
      return;
    case '\b':
      NoteScreenChar(c);
      if (videoState.cursorColumn > 0) --videoState.cursorColumn;
      return;
    case '\t':
      NoteScreenChar(c);
      do {
        PutCell(' ');
      } while (videoState.cursorColumn % 8 != 0);
      return;
    case '\v':
      NoteScreenChar(c);
      NextRow();
      return;
    case '\f':
      FormFeed();
      return;
    case '\a':
      Beep();
      return;
    default:
      NoteScreenChar(c);
      PutCell(c);
      return;
  }
}

void Flush() {
  for (const char* c = videoState.lineBuffer; *c != '\0'; ++c) {
    WriteChar(static_cast<std::uint8_t>(*c));
  }
  videoState.lineBuffer[0] = '\0';
  videoState.lineLength = 0;
}

// Appends to lineBuffer, writing it out whenever it is full.
void Stage(char c) {
  const std::size_t length = videoState.lineLength;
  videoState.lineBuffer[length] = c;
  videoState.lineBuffer[length + 1] = '\0';
  videoState.lineLength = static_cast<std::uint8_t>(length + 1);
  if (length + 1 == kLineBufferLength) Flush();
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Skips flags, width, precision and size letters; a "*" width or precision takes its argument.
const char* SkipFlagsWidthPrecision(const char* p, std::va_list& args) {
  while (*p == '-' || *p == '+' || *p == ' ' || *p == '0' || *p == '#') ++p;
  if (*p == '*') {
    (void)va_arg(args, int);
    ++p;
  } else {
    while (*p >= '0' && *p <= '9') ++p;
  }
  if (*p == '.') {
    ++p;
    if (*p == '*') {
      (void)va_arg(args, int);
      ++p;
    } else {
      while (*p >= '0' && *p <= '9') ++p;
    }
  }
  while (*p == 'h' || *p == 'l' || *p == 'L' || *p == 'F' || *p == 'N') ++p;
  return p;
}

}  // namespace

int AttrPrintf(const char* format, ...) {
  const std::uint16_t word = BiosCursorWord();
  const int row = word >> 8;
  const int column = word & 0xFF;
  // Keep in step with anything else that moved the cursor, and never start off the screen.
  videoState.cursorRow = static_cast<std::uint8_t>(row > kLastRow ? kLastRow : row);
  videoState.cursorColumn = static_cast<std::uint8_t>(column > kLastColumn ? kLastColumn : column);
  videoState.outputCount = 0;
  videoState.lineBuffer[0] = '\0';
  videoState.lineLength = 0;

  std::va_list args;
  va_start(args, format);
  const char* p = format;
  while (*p != '\0') {
    if (*p != '%') {
      Stage(*p++);
      continue;
    }
    Flush();
    p = SkipFlagsWidthPrecision(p + 1, args);
    const char letter = *p;
    if (letter == '\0') break;
    ++p;
    switch (letter) {
      case 's': {
        const char* text = va_arg(args, const char*);
        if (text != nullptr) {
          while (*text != '\0') Stage(*text++);
        }
        Flush();
        break;
      }
      case 'c':
        WriteChar(static_cast<std::uint8_t>(va_arg(args, int)));
        break;
      case 'a': {
        if (*p == '*') {
          videoState.attribute = static_cast<std::uint8_t>(va_arg(args, int));
          ++p;
          break;
        }
        const int high = HexValue(*p);
        if (high < 0) {
          // No value follows, so the letter is written like any unknown one.
          WriteChar('a');
          break;
        }
        ++p;
        const int low = HexValue(*p);
        if (low < 0) {
          videoState.attribute = static_cast<std::uint8_t>(high);
        } else {
          videoState.attribute = static_cast<std::uint8_t>(high * 16 + low);
          ++p;
        }
        break;
      }
      default:
        WriteChar(static_cast<std::uint8_t>(letter));
        break;
    }
  }
  va_end(args);
  Flush();

  BiosSetCursor(videoState.cursorRow, videoState.cursorColumn);
  return videoState.outputCount;
}

int FillAttribute(std::uint8_t top, std::uint8_t left, std::uint8_t bottom, std::uint8_t right) {
  if (bottom > kLastRow || right > kLastColumn || bottom < top || right < left) return 1;
  for (int row = top; row <= bottom; ++row) {
    for (int column = left; column <= right; ++column) CellAt(row, column)[1] = videoState.attribute;
  }
  return 0;
}

int SetCursor(int row, int column) {
  if ((row < -1 || row > kLastRow) || (column < -1 || column > kLastColumn)) return 1;
  const std::uint16_t word = BiosCursorWord();
  const int newRow = row == -1 ? (word >> 8) : row;
  const int newColumn = column == -1 ? (word & 0xFF) : column;
  BiosSetCursor(static_cast<std::uint8_t>(newRow), static_cast<std::uint8_t>(newColumn));
  return 0;
}

void ClearScreen() { ClearScreenIn(static_cast<std::uint8_t>(BiosReadCell() >> 8)); }

void ClearScreenIn(std::uint8_t attribute) {
  BiosScrollUp(0, 0, 0, kLastRow, kLastColumn, attribute);
  SetCursor(0, 0);
}

}  // namespace larkspur
