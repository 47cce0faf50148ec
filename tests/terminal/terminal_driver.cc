// Drives the display on a real terminal for tests/terminal/run.sh, and checks what the
// terminal showed (as captured by tmux) against what the screen should hold.
//
//   larkspur_terminal_driver show [PIDFILE]         coloured lines, then the page prompt
//   larkspur_terminal_driver show-slow-stop         the same, taking 30 seconds to stop after a
//                                                   stop signal
//   larkspur_terminal_driver check-prompt FILE X Y  the capture at the prompt, cursor at X, Y
//   larkspur_terminal_driver check-end FILE         the capture after the program ended
//   larkspur_terminal_driver check-below FILE       the shell's prompt below the screen only
//   larkspur_terminal_driver check-clipped FILE ROWS COLUMNS
//                                                   the capture at the prompt on a smaller pane

#include "console/pager.h"
#include "console/screen_writer.h"
#include "pc/display.h"
#include "pc/stop_signals.h"
#include "pc/video.h"
#include "support/terminal_replay.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace larkspur {
namespace {

constexpr int kColours[] = {10, 11, 12, 14, 15, 2};
constexpr int kLines = 23;
constexpr int kPaneRows = 30;
constexpr int kPaneColumns = 100;
const std::string kPrompt = "Press any key to continue (C for Continuous, ESC to end) ... ";

std::string LineText(int line) {
  char text[64];
  std::snprintf(text, sizeof text, "Line %02d in colour %d", line, kColours[line % 6]);
  return text;
}

// Writes the process id to the file, so the test can send it signals.
int Show(const char* pidFile, bool slowStop) {
  if (pidFile != nullptr) {
    std::ofstream(pidFile) << getpid() << "\n";
  }
  StartDisplay();
  ScreenStart(0);
  ClearScreen();
  std::int16_t lineCount = 0;
  std::int16_t pagingOn = 1;
  for (int line = 0; line < kLines; ++line) {
    std::string text = LineText(line) + "\n";
    if (PageOut(text.c_str(), kColours[line % 6], lineCount, pagingOn, 0) == 1) {
      // A stop signal at the prompt reads as ESC; the program then ends with its status, after
      // a stop as long as closing a large tree, when asked.
      if (StopSignal() == 0) return 3;
      for (int tenths = 0; slowStop && tenths < 300; ++tenths) usleep(100000);
      return 128 + StopSignal();
    }
  }
  PageOut("Done.\n", 10, lineCount, pagingOn, 0);
  ScreenEnd();
  return 0;
}

class Checker {
 public:
  explicit Checker(const std::string& path, int rows = kPaneRows, int columns = kPaneColumns)
      : replay_(rows, columns), columns_(columns) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string captured = text.str();
    // Lines of the capture end in a bare line feed.
    std::string lines;
    for (char c : captured) {
      if (c == '\n') lines += '\r';
      lines += c;
    }
    replay_.Feed(lines);
    if (!replay_.Errors().empty()) Fail("capture not understood: " + replay_.Errors());
  }

  void Fail(const std::string& why) {
    std::fprintf(stderr, "terminal check: %s\n", why.c_str());
    ++failures_;
  }

  std::string Text(int row, int column, std::size_t length) const {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) text += replay_.GlyphAt(row, column + static_cast<int>(i));
    return text;
  }

  // The row shows text from column 0 in attribute, then blanks in rest, as far as the pane goes.
  void ExpectRow(int row, const std::string& text, int attribute, int rest) {
    const int columns = std::min(kScreenColumns, columns_);
    if (Text(row, 0, text.size()) != text) {
      Fail("row " + std::to_string(row) + " reads '" + Text(row, 0, static_cast<std::size_t>(columns)) +
           "', wanted '" + text + "'");
      return;
    }
    for (int column = 0; column < columns; ++column) {
      bool inText = column < static_cast<int>(text.size());
      int want = inText ? attribute : rest;
      if (replay_.AttributeAt(row, column) != want) {
        Fail("row " + std::to_string(row) + " column " + std::to_string(column) + " in " +
             std::to_string(replay_.AttributeAt(row, column)) + ", wanted " + std::to_string(want));
        return;
      }
      if (!inText && replay_.GlyphAt(row, column) != " ") {
        Fail("row " + std::to_string(row) + " has '" + replay_.GlyphAt(row, column) + "' past its text");
        return;
      }
    }
  }

  // Nothing outside the 80 x 25 cells took the program's colours.
  void ExpectOutsideInTerminalColours(int fromRow) {
    for (int row = 0; row < kPaneRows; ++row) {
      for (int column = row < kScreenRows ? kScreenColumns : 0; column < kPaneColumns; ++column) {
        if (row >= kScreenRows && row < fromRow) continue;
        if (replay_.AttributeAt(row, column) != testing::TerminalReplay::kDefaultColours) {
          Fail("cell " + std::to_string(row) + "," + std::to_string(column) + " outside the screen is coloured");
          return;
        }
      }
    }
  }

  // The shell's prompt and what follows it come below the screen, in the terminal's colours.
  void ExpectShellBelow() {
    ExpectOutsideInTerminalColours(kScreenRows);
    bool promptBelow = false;
    for (int row = kScreenRows; row < kPaneRows; ++row) {
      promptBelow |= replay_.GlyphAt(row, 0) == "$";
    }
    if (!promptBelow) Fail("no shell prompt below the screen");
  }

  int Result() const { return failures_ == 0 ? 0 : 1; }

  testing::TerminalReplay replay_;

 private:
  int columns_;
  int failures_ = 0;
};

int CheckPrompt(const std::string& path, int x, int y) {
  Checker check(path);
  for (int line = 0; line < kLines; ++line) {
    check.ExpectRow(line, LineText(line), 0x10 + kColours[line % 6], 0x1F);
  }
  check.ExpectRow(23, "", 0x1F, 0x1F);
  check.ExpectRow(24, kPrompt, 0x1E, 0x1F);
  check.ExpectOutsideInTerminalColours(kScreenRows);
  if (x != static_cast<int>(kPrompt.size()) || y != 24) {
    check.Fail("cursor at " + std::to_string(x) + "," + std::to_string(y) + ", wanted 61,24");
  }
  return check.Result();
}

int CheckEnd(const std::string& path) {
  Checker check(path);
  // Blanking the prompt and "Done." scrolled the screen up two lines.
  for (int row = 0; row + 2 < kLines; ++row) {
    check.ExpectRow(row, LineText(row + 2), 0x10 + kColours[(row + 2) % 6], 0x1F);
  }
  check.ExpectRow(22, std::string(kPrompt.size(), ' '), 0x1E, 0x1F);
  check.ExpectRow(23, "Done.", 0x1A, 0x1E);
  check.ExpectRow(24, "", 0x1A, 0x1A);
  check.ExpectShellBelow();
  return check.Result();
}

// The pane is smaller than the screen: the rows that fit, each cut at the pane's edge.
int CheckClipped(const std::string& path, int rows, int columns) {
  Checker check(path, rows, columns);
  for (int line = 0; line < kLines && line < rows; ++line) {
    check.ExpectRow(line, LineText(line), 0x10 + kColours[line % 6], 0x1F);
  }
  return check.Result();
}

int CheckBelow(const std::string& path) {
  Checker check(path);
  check.ExpectShellBelow();
  return check.Result();
}

}  // namespace
}  // namespace larkspur

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "show" && argc <= 3) return larkspur::Show(argc == 3 ? argv[2] : nullptr, false);
  if (mode == "show-slow-stop" && argc == 2) return larkspur::Show(nullptr, true);
  if (mode == "check-prompt" && argc == 5) {
    return larkspur::CheckPrompt(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
  }
  if (mode == "check-end" && argc == 3) return larkspur::CheckEnd(argv[2]);
  if (mode == "check-below" && argc == 3) return larkspur::CheckBelow(argv[2]);
  if (mode == "check-clipped" && argc == 5) {
    return larkspur::CheckClipped(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
  }
  std::fprintf(stderr, "usage: %s show [PIDFILE] | show-slow-stop | check-prompt FILE X Y | check-end FILE | check-below FILE | "
               "check-clipped FILE ROWS COLUMNS\n",
               argv[0]);
  return 2;
}
