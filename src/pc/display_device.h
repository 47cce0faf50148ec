#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace larkspur {

/// One way of showing the PC screen: the display functions of display.h go to the one in use.
class DisplayDevice {
 public:
  virtual ~DisplayDevice() = default;
  /// Takes note of a character the screen writer put on the screen.
  virtual void NoteScreenChar(std::uint8_t c) = 0;
  /// Takes note of the characters of text, in order.
  virtual void NoteScreenText(std::string_view text) {
    for (unsigned char c : text) NoteScreenChar(c);
  }
  /// Takes note of the characters of text, all of them printable ASCII (0x20 to 0x7E) or line
  /// feeds; lines is the length of text up to and with its last line feed (0 when it has none).
  virtual void NoteScreenAscii(std::string_view text, std::size_t lines) {
    (void)lines;
    NoteScreenText(text);
  }
  /// Writes plain output (code page 850 text).
  virtual void PlainWrite(std::string_view text) = 0;
  /// Brings what the user sees up to date and sends everything held back.
  virtual void Refresh() = 0;
  /// Sends the last of the output and gives the terminal back. Called once.
  virtual void Stop() = 0;
  /// Rings the bell.
  virtual void Bell() = 0;
};

/// Makes device the display in use (for tests and benchmarks; null for none). Returns the one before.
DisplayDevice* UseDisplay(DisplayDevice* device);

}  // namespace larkspur
