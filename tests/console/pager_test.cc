#include "console/pager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "console/console_fixture.h"
#include "console/screen_writer.h"
#include "engine/run_settings.h"

namespace larkspur {
namespace {

// The prompt as a row reads it; its last space shows in the cursor column, 61.
constexpr const char* kPrompt = "Press any key to continue (C for Continuous, ESC to end) ...";

class PageOutTest : public testing::ConsoleTest {
 protected:
  // Shows text through the pager with the run's own counters, as every caller does.
  int Show(const char* text, int colour = 10) {
    // The pager updates lineCount and pagingOn in place, so the tests read the outcome from
    // runSettings after the call.
    return PageOut(text, colour, runSettings.lineCount, runSettings.pagingOn, runSettings.debug);
  }
  // Remembers the row under the cursor when the pager reads its key.
  void WatchPromptRow() {
    // The prompt is blanked before PageOut returns, so its row has to be captured while the key is
    // being read.
    keyboard.BeforeEachRead([this] {
      promptRow = CursorRow();
      promptColumn = CursorColumn();
      promptText = Row(promptRow);
      // The text's closing newline and the one that starts the prompt leave an empty row between
      // them, so the last line is two rows up.
      promptAbove = Row(promptRow - 2);
      promptInAttribute30 = RowAttr(promptRow, 0x1E, 0, 60);
    });
  }

  int promptRow = -1;
  int promptColumn = -1;
  std::string promptText;
  std::string promptAbove;
  bool promptInAttribute30 = false;
};

TEST_F(PageOutTest, PromptsOnlyOnceMoreThan22LinesWentByWithPagingOn) {
  struct Case { const char* name; int count; int paging; const char* text; bool prompt; int countAfter; };
  // The limit is tested after adding the text's newlines: 19 + 3 = 22 passes, 20 + 3 = 23 prompts
  // and resets the count. A text without a newline does not prompt even at 40, and the count stays
  // at 32767 instead of overflowing its 16 bits.
  const Case kCases[] = {
      {"no newline, count past the limit", 40, 1, "abc", false, 40},
      {"exactly 22", 19, 1, "a\nb\nc\n", false, 22},
      {"23 lines", 20, 1, "a\nb\nc\n", true, 0},
      {"paging off keeps counting", 40, 0, "a\n", false, 41},
      {"count stops at the top", 32767, 0, "a\nb\n", false, 32767},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Reset();
    runSettings.lineCount = static_cast<std::int16_t>(c.count);
    runSettings.pagingOn = static_cast<std::int16_t>(c.paging);
    Keys("x");
    EXPECT_EQ(0, Show(c.text));
    EXPECT_EQ(c.prompt ? 1 : 0, keyboard.ReadCount());
    EXPECT_EQ(c.countAfter, runSettings.lineCount);
  }
}

TEST_F(PageOutTest, PromptShowsWholeMessageThenIsBlanked) {
  runSettings.pagingOn = 1;
  std::string text;
  for (int line = 0; line < 30; ++line) text += "L" + std::to_string(line) + "\n";
  // From the bottom row each newline scrolls, so L29 stands on row 22 at the prompt on row 24, and
  // on row 21 once the blanking line has scrolled too.
  PutCursor(24, 0);
  WatchPromptRow();
  Keys("x");
  EXPECT_EQ(0, Show(text.c_str(), 11));
  // Paging never cuts a message: its last line stands above the prompt, which starts a new line.
  EXPECT_EQ(kPrompt, promptText);
  EXPECT_EQ("L29", promptAbove);
  EXPECT_EQ(61, promptColumn);
  EXPECT_TRUE(promptInAttribute30);
  // The blanking line covers the prompt and leaves the cursor at the start of the next row.
  EXPECT_EQ("L29", Row(21));
  EXPECT_EQ(0x1B, Attr(21, 0));
  EXPECT_EQ("", Row(23));
  EXPECT_TRUE(RowAttr(23, 0x1E, 0, 60));
  EXPECT_EQ(24, CursorRow());
  EXPECT_EQ(0, CursorColumn());
  EXPECT_EQ(0, runSettings.lineCount);
  EXPECT_EQ(0x1E, videoState.attribute);
}

TEST_F(PageOutTest, AnswersAtThePrompt) {
  struct Case {
    const char* name;
    std::initializer_list<int> keys;
    int result;
    int countAfter;
    int pagingAfter;
  };
  // A count of 22 plus one line makes 23, which brings up the prompt. ESC alone returns 1 and
  // leaves that 23; the other answers reset it, and C in either case also turns paging off.
  const Case kCases[] = {
      {"any key", {'x'}, 0, 0, 1},
      {"C", {'C'}, 0, 0, 0},
      {"c", {'c'}, 0, 0, 0},
      {"ESC keeps the count", {27}, 1, 23, 1},
      {"extended key, scan code consumed", {0, 72}, 0, 0, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Reset();
    runSettings.lineCount = 22;
    runSettings.pagingOn = 1;
    Keys(c.keys);
    keyboard.Add({'z'});  // must still be there for the next reader
    WatchPromptRow();
    EXPECT_EQ(c.result, Show("line\n"));
    EXPECT_EQ(c.countAfter, runSettings.lineCount);
    EXPECT_EQ(c.pagingAfter, runSettings.pagingOn);
    EXPECT_EQ(kPrompt, promptText);
    EXPECT_EQ("", Row(promptRow));
    ASSERT_EQ(1u, keyboard.Left());
    EXPECT_EQ('z', keyboard.Next());
  }
}

// A message of lines line ends ("L\n" each).
std::string LineEnds(int lines) {
  std::string text;
  for (int line = 0; line < lines; ++line) text += "L" + std::to_string(line) + "\n";
  return text;
}

TEST_F(PageOutTest, AMessageThatWouldPushUnseenRowsOffWaitsForThePrompt) {
  // The page holds 23 rows since the last prompt; the prompt starts the row below them.
  struct Case {
    const char* name;
    int count;
    std::string text;
    bool before;    // the prompt comes before the message
    bool after;     // and (or only) after it
    int countAfter;
  };
  const Case kCases[] = {
      {"one line end fills the page", 22, LineEnds(1), false, true, 0},
      {"three fill it exactly", 20, LineEnds(3), false, true, 0},
      {"a heading of four at 22", 22, "\n\n     User: Bob\n\n", true, false, 4},
      {"two at 22", 22, LineEnds(2), true, false, 2},
      {"thirty at 1", 1, LineEnds(30), true, true, 0},
      {"thirty on a fresh page, shown whole", 0, LineEnds(30), false, true, 0},
      {"twenty-three on a fresh page", 0, LineEnds(23), false, true, 0},
      {"twenty-three at 1", 1, LineEnds(23), true, true, 0},
      {"no row moved, count past the page", 30, "abc", false, false, 30},
      // A line as wide as the screen wraps at once: with its line end it takes two rows.
      {"80 characters and a line end at 21", 21, std::string(80, 'w') + "\n", false, true, 0},
      {"80 characters and a line end at 22", 22, std::string(80, 'w') + "\n", true, false, 2},
      {"79 characters and a line end at 22", 22, std::string(79, 'w') + "\n", false, true, 0},
      {"160 characters and a line end at 20", 20, std::string(160, 'w') + "\n", false, true, 0},
      {"160 characters and a line end at 21", 21, std::string(160, 'w') + "\n", true, false, 3},
      {"a wrap without a line end at 22", 22, std::string(100, 'w'), false, true, 0},
      {"a tab that wraps at 22", 22, std::string(76, 'w') + "\t", false, true, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Reset();
    runSettings.lineCount = static_cast<std::int16_t>(c.count);
    runSettings.pagingOn = 1;
    std::vector<bool> shownAtPrompt;
    keyboard.BeforeEachRead([this, &c, &shownAtPrompt] {
      shownAtPrompt.push_back(display.noted.find(c.text) != std::string::npos);
    });
    Keys("xx");
    EXPECT_EQ(0, Show(c.text.c_str()));
    std::vector<bool> want;
    if (c.before) want.push_back(false);
    if (c.after) want.push_back(true);
    EXPECT_EQ(want, shownAtPrompt);
    EXPECT_EQ(c.countAfter, runSettings.lineCount);
  }
}

TEST_F(PageOutTest, EscBeforeAMessageStillShowsItAndEndsTheWalk) {
  runSettings.lineCount = 22;
  runSettings.pagingOn = 1;
  Keys({27});
  EXPECT_EQ(1, Show("a\nb\n"));
  EXPECT_EQ(1, keyboard.ReadCount());
  EXPECT_NE(std::string::npos, display.noted.find("a\nb\n"));
  EXPECT_GT(runSettings.lineCount, 23);
}

// A page already holding 0 to 23 rows, then a message of 1 to 30 line ends, or of lines that
// wrap: every row stands on the screen at a prompt or at the end (of a message taller than the
// page, its last 23 rows), and no prompt comes with nothing new above it.
TEST_F(PageOutTest, EachPageFillWithEachMessageShapeShowsEveryRow) {
  for (int filled = 0; filled <= 23; ++filled) {
    for (int shape = 1; shape <= 34; ++shape) {
      SCOPED_TRACE("filled " + std::to_string(filled) + ", shape " + std::to_string(shape));
      Reset();
      runSettings.pagingOn = 1;
      PutCursor(24, 0);
      std::vector<std::string> rows;  // the tag of each row, in order
      std::set<std::string> seen;
      int emptyPrompts = 0;
      std::size_t shownAtLastPrompt = 0;
      keyboard.BeforeEachRead([&] {
        if (display.noted.size() == shownAtLastPrompt) ++emptyPrompts;
        for (int row = 0; row < 25; ++row) seen.insert(Row(row).substr(0, 5));
        shownAtLastPrompt = display.noted.size();
      });
      Keys("xxxx");
      for (int line = 0; line < filled; ++line) {
        rows.push_back("F" + std::to_string(100 + line) + ":");
        ASSERT_EQ(0, Show((rows.back() + "\n").c_str()));
      }
      // Shapes 1 to 30: that many line ends; 31 to 34: lines of 80, 81, 160 and 200 characters.
      std::string text;
      if (shape <= 30) {
        for (int line = 0; line < shape; ++line) {
          rows.push_back("M" + std::to_string(100 + line) + ":");
          text += rows.back() + "\n";
        }
      } else {
        const int width = shape == 31 ? 80 : shape == 32 ? 81 : shape == 33 ? 160 : 200;
        for (int start = 0; start < width; start += 80) {
          std::string piece = "W" + std::to_string(100 + start / 80) + ":";
          piece.resize(static_cast<std::size_t>(std::min(80, width - start)), '.');
          // A row too short for its whole tag is not looked for.
          if (piece.size() >= 5) rows.push_back(piece.substr(0, 5));
          text += piece;
        }
        text += "\n";
      }
      ASSERT_EQ(0, Show(text.c_str()));
      for (int row = 0; row < 25; ++row) seen.insert(Row(row).substr(0, 5));
      EXPECT_EQ(0, emptyPrompts);
      EXPECT_LE(runSettings.lineCount, 23);
      // Of a message taller than the page, the rows above its last 23 may go unseen.
      const std::size_t mayGo = shape <= 30 && shape > 23 ? static_cast<std::size_t>(shape - 23) : 0;
      for (std::size_t i = 0; i < rows.size(); ++i) {
        const bool tallTop = rows[i][0] == 'M' && i - static_cast<std::size_t>(filled) < mayGo;
        if (!tallTop) {
          EXPECT_EQ(1u, seen.count(rows[i])) << rows[i] << " was never on the screen";
        }
      }
    }
  }
}

// Every row of a long run of messages of many shapes stands on the screen at some page prompt
// or at the end, but for the first rows of a message taller than the page.
TEST_F(PageOutTest, EveryRowIsOnTheScreenAtSomePromptOrAtTheEnd) {
  std::mt19937 random(20270103);
  // Each row of each message starts with its tag; a long line gets one every 80 columns.
  std::set<std::string> written;
  std::set<std::string> seen;
  auto look = [&seen] {
    for (int row = 0; row < 25; ++row) {
      const std::string text = Row(row);
      for (std::size_t at = text.find('#'); at != std::string::npos; at = text.find('#', at + 1)) {
        seen.insert(text.substr(at, 8));
      }
    }
  };
  runSettings.pagingOn = 1;
  PutCursor(24, 0);
  keyboard.BeforeEachRead(look);
  for (int message = 0; message < 400; ++message) {
    std::string text;
    const int shape = static_cast<int>(random() % 4);
    const int lines = shape == 0 ? 1 + static_cast<int>(random() % 30) : 1 + static_cast<int>(random() % 3);
    int rows = 0;
    for (int line = 0; line < lines; ++line) {
      // Short lines, lines just as wide as the screen, and lines of two or three rows.
      const int width = shape == 1 ? 80 : shape == 2 ? 81 + static_cast<int>(random() % 160) : 12;
      for (int start = 0; start < width; start += 80) {
        char tag[40];
        std::snprintf(tag, sizeof tag, "#%03d%02d%02d", message, line, start / 80);
        std::string piece = tag;
        piece.resize(static_cast<std::size_t>(std::min(80, width - start)), '.');
        text += piece;
        // A row too short for its whole tag is not looked for.
        if (piece.size() >= 8) written.insert(tag);
        ++rows;
      }
      if (width % 80 == 0) ++rows;
      text += "\n";
    }
    if (rows > 23) {
      // Taller than a page: only its last rows can be seen.
      for (int line = 0; line < lines; ++line) {
        for (int part = 0; part < 4; ++part) {
          char tag[40];
          std::snprintf(tag, sizeof tag, "#%03d%02d%02d", message, line, part);
          written.erase(tag);
        }
      }
    }
    Keys("x");
    ASSERT_EQ(0, Show(text.c_str()));
  }
  look();
  std::vector<std::string> lost;
  for (const std::string& tag : written) {
    if (seen.count(tag) == 0) lost.push_back(tag);
  }
  EXPECT_EQ(std::vector<std::string>{}, lost);
}

TEST_F(PageOutTest, ColourNumberBecomesTheAttribute) {
  struct Case { int colour; std::uint8_t attribute; };
  // The listed colours from 0 to 31 have 16 added: 10 becomes 26, which is 0x1A, and 31 becomes
  // 47, which is 0x2F. The values just outside, 32 and -1, both give 0x2E.
  const Case kCases[] = {{0, 0x10}, {2, 0x12}, {10, 0x1A}, {15, 0x1F}, {31, 0x2F}, {32, 0x2E}, {-1, 0x2E}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.colour);
    Reset();
    Show("ab", c.colour);
    EXPECT_EQ("ab", Row(0));
    EXPECT_EQ(c.attribute, Attr(0, 0));
    EXPECT_EQ(c.attribute, Attr(0, 1));
    EXPECT_EQ(c.attribute, videoState.attribute);
  }
}

TEST_F(PageOutTest, PercentSignsInTheTextAreShownAsTheyAre) {
  // Used as a format, this text would lose its percent signs and "%a1F" would change the colour
  // instead of being shown.
  Show("100% %s %a1F");
  EXPECT_EQ("100% %s %a1F", Row(0));
  EXPECT_TRUE(RowAttr(0, 0x1A, 0, 11));
}

TEST_F(PageOutTest, DebugModeWritesPlainTextAndNeverPages) {
  runSettings.debug = 1;
  runSettings.pagingOn = 1;
  runSettings.lineCount = 40;
  EXPECT_EQ(0, Show("a\nb\n", 12));
  EXPECT_EQ("a\nb\n", display.plain);
  EXPECT_EQ("", display.noted);
  EXPECT_EQ("", Row(0));
  EXPECT_EQ(0, keyboard.ReadCount());
  // The two newlines are not counted in debug mode, so 40 stays 40.
  EXPECT_EQ(40, runSettings.lineCount);
}

TEST_F(PageOutTest, ScreenStartColoursTheWholeScreenAndKeepsItsText) {
  PutChar(5, 5, 'k');
  ScreenStart(runSettings.debug);
  for (int row = 0; row < 25; ++row) EXPECT_TRUE(RowAttr(row, 0x1F)) << row;
  EXPECT_EQ('k', Char(5, 5));
  EXPECT_EQ(0x1F, videoState.attribute);
}

TEST_F(PageOutTest, ScreenStartInDebugModeLeavesTheColours) {
  runSettings.debug = 1;
  ScreenStart(runSettings.debug);
  for (int row = 0; row < 25; ++row) EXPECT_TRUE(RowAttr(row, 0x07)) << row;
  EXPECT_EQ(0x07, videoState.attribute);
}

TEST_F(PageOutTest, ScreenEndParksTheCursorOnTheSecondColumnOfTheBottomRow) {
  // Debug mode makes no difference here: the cursor is parked either way.
  for (int debug : {0, 1}) {
    Reset();
    runSettings.debug = static_cast<std::int16_t>(debug);
    PutCursor(3, 40);
    ScreenEnd();
    EXPECT_EQ(24, CursorRow());
    EXPECT_EQ(1, CursorColumn());
  }
}

}  // namespace
}  // namespace larkspur
