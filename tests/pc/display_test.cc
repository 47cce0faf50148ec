#include "pc/display.h"

#include "pc/display_device.h"
#include "pc/flush_thread.h"
#include "pc/keyboard.h"
#include "pc/stream_display.h"
#include "pc/terminal_display.h"
#include "pc/video.h"
#include "support/scripted_keyboard.h"
#include "support/terminal_replay.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace larkspur {
namespace {

// A file standing in for standard output or the terminal; reads back what was written.
class CapturedOutput {
 public:
  CapturedOutput() : file_(std::tmpfile()) {}
  ~CapturedOutput() { std::fclose(file_); }
  int fd() const { return fileno(file_); }
  std::string Text() const {
    std::string text;
    char chunk[4096];
    for (off_t at = 0;;) {
      // pread takes its own position and leaves the descriptor's offset alone, so looking at the
      // output in the middle of a test does not move the place where later writes land.
      ssize_t got = pread(fd(), chunk, sizeof chunk, at);
      if (got <= 0) break;
      text.append(chunk, static_cast<std::size_t>(got));
      at += got;
    }
    return text;
  }

 private:
  std::FILE* file_;
};

// Saves the screen, the cursor and the display, and gives them back afterwards.
class DisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedScreen_ = ScreenMemory();
    savedCursor_ = BiosCursorWord();
    savedDisplay_ = UseDisplay(nullptr);
    ClearScreen();
  }
  // A blank screen of white on blue, the cursor at the top left.
  static void ClearScreen() {
    for (std::size_t i = 0; i < ScreenMemory().bytes.size(); i += 2) {
      ScreenMemory().bytes[i] = ' ';
      ScreenMemory().bytes[i + 1] = 0x1F;
    }
    BiosSetCursor(0, 0);
  }
  void TearDown() override {
    UseDisplay(savedDisplay_);
    ScreenMemory() = savedScreen_;
    BiosCursorWord() = savedCursor_;
  }

  // Reads the characters of one row without their attributes and drops the blanks at its end. In a
  // blank row find_last_not_of returns npos, npos + 1 wraps to 0, and the result is empty.
  static std::string RowText(int row) {
    std::string text;
    for (int column = 0; column < kScreenColumns; ++column) {
      text += static_cast<char>(ScreenMemory().bytes[static_cast<std::size_t>(row * 160 + column * 2)]);
    }
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }

 private:
  VideoMemory savedScreen_;
  std::uint16_t savedCursor_ = 0;
  DisplayDevice* savedDisplay_ = nullptr;
};

// Line feed, carriage return, back space and tab pass through as they are. Other control codes and
// high bytes leave as the UTF-8 of their glyph: 0x01 becomes e2 98 ba and 0x82 becomes c3 a9.
// Plain output gets the same treatment, so its form feed arrives as e2 99 80.
TEST_F(DisplayTest, StreamShowsScreenCharactersAndPlainOutputInOrder) {
  CapturedOutput out;
  StreamDisplay stream(out.fd());
  UseDisplay(&stream);
  for (unsigned char c : std::string("Ab\n\r\b\t\x01\x07\x1b\x7f\x82")) NoteScreenChar(c);
  PlainWrite("plain\x0c\n");
  NoteScreenChar('z');
  EXPECT_EQ("", out.Text()) << "held back until something waits";
  StopDisplay();
  EXPECT_EQ(
      "Ab\n\r\b\t\xe2\x98\xba\xe2\x80\xa2\xe2\x86\x90\xe2\x8c\x82\xc3\xa9"
      "plain\xe2\x99\x80\nz",
      out.Text());
}

TEST_F(DisplayTest, StreamTakesScreenTextAsItTakesEachOfItsCharacters) {
  // Controls, bytes past ASCII, and a line long enough to be sent before its end.
  const std::string text =
      std::string("Ab\n\r\b\t\x01\x07\x1b\x7f\x82 ") + std::string(20000, 'x') + "\nend";
  CapturedOutput byChar;
  CapturedOutput whole;
  StreamDisplay one(byChar.fd());
  StreamDisplay all(whole.fd());
  for (unsigned char c : text) one.NoteScreenChar(c);
  all.NoteScreenText(text);
  // The first line and the long one's first 16 KiB of UTF-8 go out before its end.
  EXPECT_EQ(3 + 16384U, whole.Text().size());
  EXPECT_EQ(byChar.Text(), whole.Text());
  // In UTF-8 the long line is 18 bytes of controls, glyphs and a space, then 20000 of x. After the
  // first 16384, 3634 remain; with the newline and "end" both streams still hold 3638 bytes, which
  // Stop sends.
  one.Stop();
  all.Stop();
  EXPECT_EQ(byChar.Text(), whole.Text());
}

TEST_F(DisplayTest, StreamWritesEverythingBeforeAKeyIsRead) {
  CapturedOutput out;
  StreamDisplay stream(out.fd());
  UseDisplay(&stream);
  testing::ScriptedKeyboard keys{'y'};
  // Well over 16 KiB, so part of it leaves while it is being written and the rest with the prompt;
  // the comparison shows that nothing is lost or swapped where the pieces meet.
  const std::string kLong(100000, 'x');
  for (char c : kLong) NoteScreenChar(static_cast<std::uint8_t>(c));
  PlainWrite("Continue? ");
  // Asking for a key is enough to send the held text, even a prompt without a newline; the key
  // itself stays in the queue for ReadKey below.
  EXPECT_TRUE(KeyWaiting());
  EXPECT_EQ(kLong + "Continue? ", out.Text());
  EXPECT_EQ('y', ReadKey());
}

// SendFinishedLines stops after the last newline and keeps the tail, so "thi" waits until "rd\n"
// completes it. RefreshDisplay sends an unfinished line too.
TEST_F(DisplayTest, StreamSendsFinishedLinesAloneAndTheRestWhenRefreshed) {
  CapturedOutput out;
  StreamDisplay stream(out.fd());
  UseDisplay(&stream);
  PlainWrite("first\nsecond\nthi");
  stream.SendFinishedLines();
  EXPECT_EQ("first\nsecond\n", out.Text());
  PlainWrite("rd\nfour");
  stream.SendFinishedLines();
  EXPECT_EQ("first\nsecond\nthird\n", out.Text());
  RefreshDisplay();
  EXPECT_EQ("first\nsecond\nthird\nfour", out.Text());
}

TEST_F(DisplayTest, FlushThreadSendsLinesWhileTheProgramIsBusyAndStopsWhenStopped) {
  CapturedOutput out;
  StreamDisplay stream(out.fd());
  UseDisplay(&stream);
  // Atomic, since the flush thread counts up while the test thread reads.
  std::atomic<int> flushes{0};
  // Declared after the stream and the counter that its callback uses, so it is destroyed before
  // them, even when the test ends early.
  FlushThread thread([&] {
    stream.SendFinishedLines();
    ++flushes;
  });
  PlainWrite("a line\n");
  // Nothing here waits for a key; the line still leaves within a few flush periods.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (out.Text().empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ("a line\n", out.Text());
  thread.Stop();
  // The count is taken once Stop has returned and must still be the same three flush periods
  // later.
  const int stoppedAt = flushes;
  std::this_thread::sleep_for(std::chrono::milliseconds(3 * kFlushEveryMs));
  EXPECT_EQ(stoppedAt, flushes.load());
  PlainWrite("after\n");
  StopDisplay();
  EXPECT_EQ("a line\nafter\n", out.Text());
}

TEST_F(DisplayTest, PlainOutputOnTheTerminalLandsInVideoMemory) {
  struct Case {
    const char* name;
    const char* text;
    const char* row0;
    const char* row1;
    std::uint16_t cursor;  // row in the high byte, column in the low
  };
  const Case kCases[] = {
      {"text and a new line", "ab\ncd", "ab", "cd", 0x0102},
      {"carriage return writes over", "abc\rX", "Xbc", "", 0x0001},
      {"back space stops at column 0", "\b\bab\bX", "aX", "", 0x0002},
      {"tab to the next stop", "a\tb", "a       b", "", 0x0009},
      {"long line wraps", "0123456789012345678901234567890123456789"
                          "0123456789012345678901234567890123456789xy",
       "0123456789012345678901234567890123456789"
       "0123456789012345678901234567890123456789",
       "xy", 0x0102},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Each case on a fresh screen; the display of the case goes with it, so the one saved at
    // the start is what the test gives back.
    ClearScreen();
    TerminalDisplay terminal(-1);
    UseDisplay(&terminal);
    PlainWrite(c.text);
    EXPECT_EQ(c.row0, RowText(0));
    EXPECT_EQ(c.row1, RowText(1));
    EXPECT_EQ(c.cursor, BiosCursorWord());
    EXPECT_EQ(0x1F, ScreenMemory().bytes[1]) << "the cell keeps its attribute";
    UseDisplay(nullptr);
  }
}

TEST_F(DisplayTest, PlainOutputScrollsAtTheBottom) {
  TerminalDisplay terminal(-1);
  UseDisplay(&terminal);
  PlainWrite("top\n");
  BiosSetCursor(24, 0);
  // The newline on row 24, the last one, cannot move the cursor down, so the screen scrolls
  // instead: the text goes from row 24 to row 23 and the cursor ends at row 24, column 0, which is
  // 0x1800.
  PlainPrintf("%s %d\n", "line", 25);
  EXPECT_EQ("", RowText(0)) << "the top row scrolled away";
  EXPECT_EQ("line 25", RowText(23));
  EXPECT_EQ("", RowText(24));
  EXPECT_EQ(0x1800, BiosCursorWord());
}

TEST_F(DisplayTest, TerminalShowsTheScreenAndSendsOnlyChanges) {
  CapturedOutput out;
  TerminalDisplay terminal(out.fd());
  UseDisplay(&terminal);
  PlainWrite("Hello\n");
  RefreshDisplay();
  std::size_t first = out.Text().size();
  RefreshDisplay();
  EXPECT_EQ(first, out.Text().size()) << "nothing changed, nothing sent";

  // Written straight into the cell, without a word to the display, so the refresh has to find the
  // change by itself.
  ScreenMemory().bytes[2 * 160 + 5 * 2] = 'Q';
  RefreshDisplay();
  Beep();
  StopDisplay();
  PlainWrite("after\n");  // the terminal is given back: straight to standard output

  testing::TerminalReplay replay;
  std::string sent = out.Text();
  std::string farewell(TerminalDisplay::Farewell());
  ASSERT_GT(sent.size(), farewell.size() + 1);
  // The bell is sent before the farewell, and nothing follows the farewell in this file.
  EXPECT_EQ("\a" + farewell, sent.substr(sent.size() - farewell.size() - 1));
  // The farewell gives the terminal back, so the replay stops short of it, while the emulated
  // screen still shows the last frame.
  replay.Feed(sent.substr(0, sent.size() - farewell.size() - 1));
  EXPECT_EQ("", replay.Errors());
  // The frame is captured after the last PlainWrite, so a match also shows that text written once
  // the display has stopped leaves the cells alone.
  EXPECT_EQ("", replay.Difference(CaptureFrame()));
  EXPECT_EQ(sent.size(), terminal.BytesSent());
}

TEST_F(DisplayTest, TerminalRendersOnKeyWaitsAndDuringLongOutputNeverPerCharacter) {
  CapturedOutput out;
  TerminalDisplay terminal(out.fd());
  UseDisplay(&terminal);
  // What the screen writer does for each character: a cell, then a word to the display.
  auto write = [](std::string_view text) {
    for (unsigned char c : text) {
      // The row is in the high byte: cursor 0x0102 gives cell 1 * 80 + 2 = 82, whose character is
      // byte 164.
      int at = (BiosCursorWord() >> 8) * kScreenColumns + (BiosCursorWord() & 0xFF);
      ScreenMemory().bytes[static_cast<std::size_t>(at * 2)] = c;
      ++at;
      BiosSetCursor(static_cast<std::uint8_t>(at / kScreenColumns),
                    static_cast<std::uint8_t>(at % kScreenColumns));
      NoteScreenChar(c);
    }
  };
  write("Name: ");
  EXPECT_EQ("", out.Text()) << "a few characters wait for the next frame";

  testing::ScriptedKeyboard keys{'y'};
  EXPECT_EQ('y', ReadKey());
  const std::string atKey = out.Text();
  testing::TerminalReplay replay;
  replay.Feed(atKey);
  EXPECT_EQ("", replay.Errors());
  EXPECT_EQ("", replay.Difference(CaptureFrame()))
      << "the whole screen is shown before a key is read";

  // Long output is shown while it runs, once the frame time has gone by.
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  // The text starts at column 6, behind the prompt, and runs on over the following rows up to cell
  // 305. Some output has to appear before RefreshDisplay is called, or the size check below fails.
  write(std::string(300, 'x'));
  ASSERT_GT(out.Text().size(), atKey.size());
  RefreshDisplay();
  // The emulated terminal already shows the first frame and continues from there, so it gets just
  // the bytes sent since.
  replay.Feed(out.Text().substr(atKey.size()));
  EXPECT_EQ("", replay.Errors());
  EXPECT_EQ("", replay.Difference(CaptureFrame()));
}

}  // namespace
}  // namespace larkspur
