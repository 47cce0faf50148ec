#include "console/pager.h"

#include <algorithm>
#include <limits>

#include "console/screen_writer.h"
#include "pc/ascii_run.h"
#include "pc/display.h"
#include "pc/keyboard.h"
#include "pc/video.h"

namespace larkspur {

namespace {

constexpr std::uint8_t kPromptAttribute = 0x1E;
constexpr std::uint8_t kScreenAttribute = 0x1F;
constexpr std::uint8_t kBadColourAttribute = 0x2E;
constexpr int kEscape = 27;
// The page prompt's two pieces side by side, as wide as the spaces that blank them.
constexpr int kPromptChars = 61;

std::uint8_t AttributeForColour(int colour) {
  return colour >= 0 && colour <= 31 ? static_cast<std::uint8_t>(colour + 16) : kBadColourAttribute;
}

// The rows a page may fill since the last prompt: all of them stay in view above the prompt,
// which starts a row of its own below them (23 of the screen's 25 rows). On a terminal narrower
// than the prompt, the prompt takes more than one row.
int PageRows(const ShownRoom& room) {
  if (room.columns >= kPromptChars) return room.rows - 2;
  const int promptRows = (kPromptChars + room.columns - 1) / room.columns;
  return room.rows - 1 - promptRows;
}

}  // namespace

// Counts the rows the cursor moves down while text is written from column on, as the screen
// writer writes it on a screen of width columns: each line feed and vertical tab, and each
// wrap past the last column (the cursor wraps at once, as the BIOS does). A form feed clears
// the screen: it counts as every row of it. The text is looked at once, a run of printable
// characters at a time; a run moves the cursor by its length, a row at each wrap.
int CountRows(std::string_view text, int& column, const ShownRoom& room) {
  const auto columns = static_cast<std::size_t>(room.columns);
  auto at = static_cast<std::size_t>(column);  // the cursor's column
  int rows = 0;
  // Moves the cursor on by count columns; nearly every message stays within its row.
  const auto move = [&at, &rows, columns](std::size_t count) {
    at += count;
    if (at >= columns) {
      rows += static_cast<int>(at / columns);
      at %= columns;
    }
  };
  for (std::size_t next = 0; next < text.size(); ++next) {
    const std::size_t run = PrintableAsciiRun(text.substr(next));
    move(run);
    next += run;
    if (next == text.size()) break;
    switch (text[next]) {
      case '\n':
        at = 0;
        ++rows;
        break;
      case '\v':
        ++rows;
        break;
      case '\r':
        at = 0;
        break;
      case '\b':
        if (at > 0) --at;
        break;
      case '\t': {
        // To the next tab stop, or to the next row when the row ends first.
        const std::size_t stop = at + 8 - at % 8;
        if (stop < columns) {
          at = stop;
        } else {
          at = 0;
          ++rows;
        }
        break;
      }
      case '\f':
        at = 0;
        rows += room.rows;
        break;
      case '\a':
        break;
      default:
        move(1);
    }
  }
  column = static_cast<int>(at);
  return rows;
}

namespace {

// The column of the next character on the screen the user sees.
int CursorColumnShown(const ShownRoom& room) {
  const int column = std::min(BiosCursorWord() & 0xFF, kScreenColumns - 1);
  return column < room.columns ? column : column % room.columns;
}

// Adds rows to the count; it stops at the top instead of turning negative.
void AddRows(std::int16_t& lineCount, int rows) {
  const int total = lineCount + rows;
  lineCount = static_cast<std::int16_t>(std::min<int>(total, std::numeric_limits<std::int16_t>::max()));
}

// Waits for the answer to the page prompt. An extended key's scan code is read too,
// so that it never reaches the next prompt.
int ReadPromptKey() {
  const int key = ReadKey();
  if (key == 0) ReadKey();
  return key;
}

// Shows the page prompt, takes the answer and blanks the prompt's line. Returns 1 after ESC
// (the count stays), else 0 with the count back at 0.
int PagePrompt(std::int16_t& lineCount, std::int16_t& pagingOn) {
  videoState.attribute = kPromptAttribute;
  AttrPrintf("%a*\nPress any key to continue ", kPromptAttribute);
  AttrPrintf("%a*(C for Continuous, ESC to end) ... ", kPromptAttribute);
  const int key = ReadPromptKey();
  if (key == 'C' || key == 'c') pagingOn = 0;
  // The spaces cover the two pieces of the prompt exactly.
  AttrPrintf("%a*\r                          ", kPromptAttribute);
  AttrPrintf("%a*                                   \n", kPromptAttribute);
  if (key == kEscape) return 1;
  lineCount = 0;
  return 0;
}

}  // namespace

int PageOut(std::string_view text, int colour, std::int16_t& lineCount, std::int16_t& pagingOn,
            std::int16_t debug) {
  videoState.attribute = AttributeForColour(colour);
  if (debug) {
    PlainWrite(text);
    return 0;
  }
  // Without paging no prompt can come again ('C' turns it off for the rest of the run): the
  // count only goes on growing, by the message's line ends, and the rows it fills on the screen
  // are not worked out.
  if (pagingOn == 0) {
    WriteScreenText(text);
    AddRows(lineCount, static_cast<int>(std::count(text.begin(), text.end(), '\n')));
    return 0;
  }
  const ShownRoom room = ShownScreenRoom();
  int column = CursorColumnShown(room);
  const int rows = CountRows(text, column, room);
  const int pageRows = PageRows(room);
  // A message that would push rows off the screen before anyone saw them waits for the prompt.
  // After ESC it is still shown, as the report has it, and the caller stops.
  if (pagingOn != 0 && rows > 0 && lineCount > 0 && lineCount + rows > pageRows) {
    const int answer = PagePrompt(lineCount, pagingOn);
    videoState.attribute = AttributeForColour(colour);
    WriteScreenText(text);
    AddRows(lineCount, rows);
    if (answer == 1) return 1;
  } else {
    WriteScreenText(text);
    AddRows(lineCount, rows);
  }
  // A page just filled, or a single message taller than a page (shown whole), waits too. The
  // count keeps growing while paging is off.
  if (rows == 0 || lineCount < pageRows || pagingOn == 0) return 0;
  return PagePrompt(lineCount, pagingOn);
}

PageSpot PageSpotNow() {
  const ShownRoom room = ShownScreenRoom();
  return {room, CursorColumnShown(room), PageRows(room)};
}

void ScreenStart(std::int16_t debug) {
  if (debug) return;
  videoState.attribute = kScreenAttribute;
  FillAttribute(0, 0, 24, 79);
}

void ScreenEnd() { SetCursor(24, 1); }

}  // namespace larkspur
