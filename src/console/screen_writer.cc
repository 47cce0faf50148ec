#include "console/screen_writer.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <string_view>

#include "pc/ascii_run.h"
#include "pc/display.h"
#include "pc/video.h"

namespace larkspur {

VideoState videoState;

namespace {

constexpr int kLastRow = kScreenRows - 1;
constexpr int kLastColumn = kScreenColumns - 1;

std::uint8_t* CellAt(int row, int column) { return ScreenRow(row) + column * 2; }

// Sets count cells from cell on to the fill character in the current attribute.
void BlankCells(std::uint8_t* cell, int count) {
  // Read once: a store through the cell pointer could otherwise change them for the compiler.
  const std::uint8_t fill = videoState.fillChar;
  const std::uint8_t attribute = videoState.attribute;
  for (int k = 0; k < count; ++k) {
    cell[k * 2] = fill;
    cell[k * 2 + 1] = attribute;
  }
}

void NextRow() {
  if (videoState.cursorRow >= kLastRow) {
    // Rows 1 to 24 move up one row; the new bottom row is blank in the current attribute.
    ScrollScreenUp(videoState.fillChar, videoState.attribute);
    videoState.cursorRow = kLastRow;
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

// Puts the kBlock characters of text from at on as cells in attribute.
constexpr std::size_t kBlock = 16;
void PutBlock(std::uint8_t* __restrict cell, const char* __restrict text, std::size_t at,
              std::uint8_t attribute) {
  for (std::size_t k = at; k < at + kBlock; ++k) {
    cell[k * 2] = static_cast<std::uint8_t>(text[k]);
    cell[k * 2 + 1] = attribute;
  }
}

// Puts count characters of text as cells in attribute from cell on. The text never lies in
// video memory, and in blocks of sixteen the compiler writes the cells a vector at a time. A
// text of a block or more ends with the block of its last sixteen characters, some of them put
// a second time (the same cells again), rather than one character at a time.
void PutCells(std::uint8_t* __restrict cell, const char* __restrict text, std::size_t count,
              std::uint8_t attribute) {
  std::size_t done = 0;
  for (; count - done >= kBlock; done += kBlock) PutBlock(cell, text, done, attribute);
  if (done != 0 && done < count) {
    PutBlock(cell, text, count - kBlock, attribute);
    return;
  }
  for (; done < count; ++done) {
    cell[done * 2] = static_cast<std::uint8_t>(text[done]);
    cell[done * 2 + 1] = attribute;
  }
}

void LineFeed() {
  videoState.cursorColumn = 0;
  NextRow();
}

void FormFeed() {
  BlankCells(ScreenMemory().bytes.data(), kScreenRows * kScreenColumns);
  videoState.cursorRow = 0;
  videoState.cursorColumn = 0;
}

// Writes one character, acting on the control codes the writer knows.
void WriteChar(std::uint8_t c) {
  ++videoState.outputCount;
  switch (c) {
    case '\n':
      NoteScreenChar(c);
      LineFeed();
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

// Tells the display of the characters from text up to end, all printable ASCII or line feeds;
// linesEnd is just past the last line feed written, which may lie before text.
void NoteAscii(const char* text, const char* end, const char* linesEnd) {
  if (end <= text) return;
  const std::size_t lines = linesEnd > text ? static_cast<std::size_t>(linesEnd - text) : 0;
  NoteScreenAscii(std::string_view(text, static_cast<std::size_t>(end - text)), lines);
}

// Writes text as WriteChar writes each of its characters. Printable ASCII goes a row's part at
// a time, and the display is told of each stretch of printable ASCII and line feeds at once,
// before any other character. Returns the line feeds.
int WriteText(const char* text, std::size_t length) {
  const char* const end = text + length;
  const char* noted = text;  // the first character the display has not been told of
  const char* linesEnd = text;  // just past the last line feed
  const std::uint8_t attribute = videoState.attribute;
  int lineFeeds = 0;
  const char* at = text;
  while (at < end) {
    const auto room = static_cast<std::size_t>(kScreenColumns - videoState.cursorColumn);
    const std::size_t wanted = std::min(static_cast<std::size_t>(end - at), room);
    const std::size_t count = PrintableAsciiRun(std::string_view(at, wanted));
    PutCells(CellAt(videoState.cursorRow, videoState.cursorColumn), at, count, attribute);
    at += count;
    videoState.outputCount = static_cast<std::uint16_t>(videoState.outputCount + count);
    if (count == room) {
      // The row is full: the cursor wraps at once.
      videoState.cursorColumn = 0;
      NextRow();
      continue;
    }
    videoState.cursorColumn = static_cast<std::uint8_t>(videoState.cursorColumn + count);
    if (count == wanted) break;
    // A character other than printable ASCII stops the run.
    if (*at == '\n') {
      ++lineFeeds;
      ++videoState.outputCount;
      LineFeed();
      linesEnd = ++at;
      continue;
    }
    NoteAscii(noted, at, linesEnd);
    WriteChar(static_cast<std::uint8_t>(*at));
    noted = ++at;
  }
  NoteAscii(noted, end, linesEnd);
  return lineFeeds;
}

// Takes the screen writer's place and outputCount from the BIOS cursor, as each write starts.
void StartWrite() {
  const std::uint16_t word = BiosCursorWord();
  const int row = word >> 8;
  const int column = word & 0xFF;
  // Keep in step with anything else that moved the cursor, and never start off the screen.
  videoState.cursorRow = static_cast<std::uint8_t>(row > kLastRow ? kLastRow : row);
  videoState.cursorColumn = static_cast<std::uint8_t>(column > kLastColumn ? kLastColumn : column);
  videoState.outputCount = 0;
}

void EndWrite() { BiosSetCursor(videoState.cursorRow, videoState.cursorColumn); }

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
  StartWrite();
  std::va_list args;
  va_start(args, format);
  const char* p = format;
  while (*p != '\0') {
    if (*p != '%') {
      const char* literal = p;
      while (*p != '\0' && *p != '%') ++p;
      WriteText(literal, static_cast<std::size_t>(p - literal));
      continue;
    }
    p = SkipFlagsWidthPrecision(p + 1, args);
    const char letter = *p;
    if (letter == '\0') break;
    ++p;
    switch (letter) {
      case 's': {
        const char* text = va_arg(args, const char*);
        if (text != nullptr) WriteText(text, std::strlen(text));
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
  EndWrite();
  return videoState.outputCount;
}

int WriteScreenText(std::string_view text) {
  StartWrite();
  const int lineFeeds = WriteText(text.data(), text.size());
  EndWrite();
  return lineFeeds;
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
