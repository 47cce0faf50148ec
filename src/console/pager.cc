#include "console/pager.h"

#include <limits>

#include "console/screen_writer.h"
#include "pc/display.h"
#include "pc/keyboard.h"

namespace larkspur {

namespace {

constexpr int kPageLines = 22;
constexpr std::uint8_t kPromptAttribute = 0x1E;
constexpr std::uint8_t kScreenAttribute = 0x1F;
constexpr std::uint8_t kBadColourAttribute = 0x2E;
constexpr int kEscape = 27;

std::uint8_t AttributeForColour(int colour) {
  return colour >= 0 && colour <= 31 ? static_cast<std::uint8_t>(colour + 16) : kBadColourAttribute;
}

// Waits for the answer to the page prompt. An extended key's scan code is read too,
// so that it never reaches the next prompt.
int ReadPromptKey() {
  const int key = ReadKey();
  if (key == 0) ReadKey();
  return key;
}

}  // namespace

int PageOut(std::string_view text, int colour, std::int16_t& lineCount, std::int16_t& pagingOn,
            std::int16_t debug) {
  videoState.attribute = AttributeForColour(colour);
  if (debug) {
    PlainWrite(text);
    return 0;
  }
  const int newlines = WriteScreenText(text);
  if (newlines == 0) return 0;
  // The count keeps growing while paging is off; it stops at the top instead of turning negative.
  const int total = lineCount + newlines;
  lineCount = static_cast<std::int16_t>(
      total > std::numeric_limits<std::int16_t>::max() ? std::numeric_limits<std::int16_t>::max()
                                                       : total);
  if (lineCount <= kPageLines || pagingOn == 0) return 0;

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

void ScreenStart(std::int16_t debug) {
  if (debug) return;
  videoState.attribute = kScreenAttribute;
  FillAttribute(0, 0, 24, 79);
}

void ScreenEnd() { SetCursor(24, 1); }

}  // namespace larkspur
