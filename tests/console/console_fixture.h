#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "console/screen_writer.h"
#include "engine/run_settings.h"
#include "pc/display_device.h"
#include "pc/video.h"
#include "support/scripted_keyboard.h"

namespace larkspur::testing {

/// A display that keeps what it was told: noted screen characters, plain output and bells.
class RecordingDisplay : public DisplayDevice {
 public:
  void NoteScreenChar(std::uint8_t c) override { noted += static_cast<char>(c); }
  void NoteScreenAscii(std::string_view text, std::size_t lines) override {
    const std::size_t lastLineFeed = text.rfind('\n');
    if (lines != (lastLineFeed == std::string_view::npos ? 0 : lastLineFeed + 1)) ++wrongLines;
    NoteScreenText(text);
  }
  void PlainWrite(std::string_view text) override { plain += text; }
  void Refresh() override {}
  void Stop() override {}
  void Bell() override { ++bells; }

  std::string noted;  // characters the screen writer reported, in order
  std::string plain;  // plain output
  int bells = 0;      // beeps
  int wrongLines = 0; // printable runs told with another end of their lines than their own
};

/// A blank light grey screen, cursor home, fresh writer state and settings, and the two fakes.
class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { UseDisplay(before_); }

  void Reset() {
    videoState = VideoState{};
    runSettings = RunSettings{};
    Fill(' ', 0x07);
    BiosCursorWord() = 0;
    display = RecordingDisplay{};
    keyboard.Restart();
    DisplayDevice* previous = UseDisplay(&display);
    if (previous != &display) before_ = previous;
  }

  void Keys(std::initializer_list<int> keys) { keyboard.Add(keys); }
  void Keys(std::string_view text) { keyboard.Type(text); }

  static void Fill(char c, std::uint8_t attribute) {
    auto& bytes = ScreenMemory().bytes;
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
      bytes[i] = static_cast<std::uint8_t>(c);
      bytes[i + 1] = attribute;
    }
  }
  static void PutCursor(int row, int column) {
    BiosCursorWord() = static_cast<std::uint16_t>(row << 8 | column);
  }
  static int CursorRow() { return BiosCursorWord() >> 8; }
  static int CursorColumn() { return BiosCursorWord() & 0xFF; }
  static std::uint8_t Char(int row, int column) {
    return ScreenMemory().bytes[row * 160 + column * 2];
  }
  static std::uint8_t Attr(int row, int column) {
    return ScreenMemory().bytes[row * 160 + column * 2 + 1];
  }
  static void PutChar(int row, int column, char c) {
    ScreenMemory().bytes[row * 160 + column * 2] = static_cast<std::uint8_t>(c);
  }
  static void PutAttr(int row, int column, std::uint8_t attribute) {
    ScreenMemory().bytes[row * 160 + column * 2 + 1] = attribute;
  }
  /// The characters of a row, trailing blanks dropped.
  static std::string Row(int row) {
    std::string text;
    for (int column = 0; column < 80; ++column) text += static_cast<char>(Char(row, column));
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
  /// True when columns first to last of the row all hold the attribute.
  static bool RowAttr(int row, std::uint8_t attribute, int first = 0, int last = 79) {
    for (int column = first; column <= last; ++column) {
      if (Attr(row, column) != attribute) return false;
    }
    return true;
  }
  /// True when every cell of the row is a space in the attribute.
  static bool BlankRow(int row, std::uint8_t attribute) { return Row(row).empty() && RowAttr(row, attribute); }

  RecordingDisplay display;
  ScriptedKeyboard keyboard;

 private:
  DisplayDevice* before_ = nullptr;
};

}  // namespace larkspur::testing
