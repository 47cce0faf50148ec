/*
 * Feeds scripted keys to LineInput and compares its result, the caller's buffer and the echo on
 * the simulated screen. Enter gives 0, ESC or the end of the keys gives 1, and a buffer whose text
 * does not fit its size gives -1. The tables call Reset before each case, since cursor, attribute,
 * keyboard and noted text are shared state that an earlier case would otherwise leave behind.
 */
#include "console/line_input.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>

#include "console/console_fixture.h"
#include "console/screen_writer.h"

namespace larkspur {
namespace {

class LineInputTest : public testing::ConsoleTest {};

constexpr int kExt = 0;  // first code of an extended key

TEST_F(LineInputTest, EditsTheText) {
  struct Case {
    const char* name;
    std::initializer_list<int> keys;
    int size;
    int flags;
    const char* before;  // buffer contents at the call
    int result;
    const char* text;
  };
  // Flag 1 clears the buffer first; 9 is 1 + 8, and the 8 turns typed small letters into capitals.
  // The size counts the terminator, so size 6 holds five characters and size 1 none.
  const Case kCases[] = {
      {"typed and Enter", {'a', 'b', 'c', 13}, 257, 1, "", 0, "abc"},
      {"Enter on empty text", {13}, 257, 1, "", 0, ""},
      {"ESC on empty text", {27}, 257, 1, "", 1, ""},
      {"ESC keeps what was typed", {'a', 'b', 27}, 257, 1, "", 1, "ab"},
      {"size 6 holds five", {'a', 'b', 'c', 'd', 'e', 'f', 'g', 13}, 6, 1, "", 0, "abcde"},
      {"back space makes room", {'a', 'b', 'c', 'd', 'e', 'f', 8, 'x', 'y', 13}, 6, 1, "", 0, "abcdx"},
      {"size 1 holds nothing", {'a', 13}, 1, 1, "", 0, ""},
      {"back space on empty text", {8, 8, 'a', 8, 8, 'b', 13}, 257, 1, "", 0, "b"},
      {"extended keys consumed whole", {kExt, 75, kExt, 'a', 'x', kExt, 27, 13}, 257, 1, "", 0, "x"},
      {"other codes ignored", {9, 127, 1, 0x82, 0xE9, 0xFF, 'q', 13}, 257, 1, "", 0, "q"},
      {"upper case", {'a', 'z', 'Z', '1', '{', 13}, 257, 9, "", 0, "AZZ1{"},
      {"clear empties the buffer", {'n', 13}, 257, 1, "old", 0, "n"},
      {"without clear the text goes on", {'d', 13}, 257, 0, "ol", 0, "old"},
      {"end of input reads as ESC", {'a'}, 257, 1, "", 1, "a"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Reset();
    Keys(c.keys);
    char buffer[257];
    // Filling with 'J' makes a byte that the clearing skipped show up in the zero check below.
    std::memset(buffer, 'J', sizeof buffer);
    std::strcpy(buffer, c.before);
    EXPECT_EQ(c.result, LineInput(buffer, c.size, c.flags, "P: ", "*"));
    EXPECT_STREQ(c.text, buffer);
    // Keys that do not fit, ignored codes and second codes of extended keys must be read too, or
    // the next reader would get them.
    EXPECT_EQ(0u, keyboard.Left());
    if (c.flags & kLineInputClear) {
      for (int i = static_cast<int>(std::strlen(c.text)); i < c.size; ++i) ASSERT_EQ('\0', buffer[i]);
    }
  }
}

TEST_F(LineInputTest, TooLongABufferIsRefusedUntouched) {
  char buffer[8] = "abcdef";
  Keys("x\r");
  // Six characters need seven bytes, so size 6 is refused before a key is read or the prompt is
  // shown.
  EXPECT_EQ(-1, LineInput(buffer, 6, 0, "P: ", "*"));
  EXPECT_STREQ("abcdef", buffer);
  EXPECT_EQ(0, keyboard.ReadCount());
  EXPECT_EQ("", Row(0));
  // Not terminated within size counts as too long as well.
  char full[4] = {'a', 'b', 'c', 'd'};
  EXPECT_EQ(-1, LineInput(full, 4, 0, nullptr, nullptr));
}

TEST_F(LineInputTest, PromptAndEchoInBrightWhiteOnBlue) {
  PutCursor(2, 0);
  char buffer[6] = "";
  Keys("abc\b\r");
  EXPECT_EQ(0, LineInput(buffer, 6, 1, "Rights    : ", "*"));
  EXPECT_STREQ("ab", buffer);
  EXPECT_EQ("Rights    : ab", Row(2));
  // The prompt takes columns 0 to 11 and "abc" 12 to 14, so the range includes the rubbed out
  // cell, which keeps the colour.
  EXPECT_TRUE(RowAttr(2, 0x1F, 0, 14));
  EXPECT_EQ(3, CursorRow());
  EXPECT_EQ(0, CursorColumn());
  // Rubbing out is echoed as back space, space, back space, and Enter as a line feed.
  EXPECT_EQ("Rights    : abc\b \b\n", display.noted);
}

TEST_F(LineInputTest, TextHeldBeforeIsShownAfterThePrompt) {
  char buffer[16] = "ol";
  Keys("d\r");
  EXPECT_EQ(0, LineInput(buffer, 16, 0, "Name: ", "*"));
  EXPECT_EQ("Name: old", Row(0));
}

TEST_F(LineInputTest, EchoModes) {
  struct Case { const char* name; int flags; const char* mask; const char* before; const char* shown; };
  // Flag 2 hides the echo and 4 masks it with the first character of the mask, or '*' if the mask
  // is empty. Row drops trailing blanks, so a bare prompt reads "P:".
  const Case kCases[] = {
      {"masked", 1 | 4, "#x", "", "P: ##"},
      {"masked without a mask", 1 | 4, "", "", "P: **"},
      {"no echo", 1 | 2, "#", "", "P:"},
      {"no echo wins over mask", 1 | 2 | 4, "#", "", "P:"},
      {"masked text held before", 4, "#", "ab", "P: ####"},
      {"hidden text held before", 2, "#", "ab", "P:"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Reset();
    char buffer[16] = {};
    std::strcpy(buffer, c.before);
    Keys("pwq\b\r");
    EXPECT_EQ(0, LineInput(buffer, 16, c.flags, "P: ", c.mask));
    EXPECT_EQ(std::string(c.before) + "pw", buffer);
    EXPECT_EQ(c.shown, Row(0));
  }
}

TEST_F(LineInputTest, NoPromptKeepsTheAttribute) {
  videoState.attribute = 0x1A;
  char buffer[8];
  Keys("k\r");
  EXPECT_EQ(0, LineInput(buffer, 8, 1, nullptr, nullptr));
  EXPECT_EQ("k", Row(0));
  EXPECT_EQ(0x1A, Attr(0, 0));
}

TEST_F(LineInputTest, BackSpaceAcrossTheWrapLeavesTheCharacterAbove) {
  const std::string prompt(78, '>');
  char buffer[16];
  Keys("abc\b\b\r");
  EXPECT_EQ(0, LineInput(buffer, 16, 1, prompt.c_str(), "*"));
  EXPECT_STREQ("a", buffer);
  // The prompt leaves columns 78 and 79 for 'a' and 'b', and 'c' lands on the next row. The first
  // back space wipes 'c'; the second finds the cursor in column 0 and cannot go up, so 'b' stays
  // visible though the buffer has lost it.
  EXPECT_EQ(prompt + "ab", Row(0));
  EXPECT_EQ("", Row(1));
}

}  // namespace
}  // namespace larkspur
