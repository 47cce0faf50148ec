#pragma once

#include "pc/display_device.h"

#include <mutex>
#include <string>

namespace larkspur {

/// Returns code page 850 text as UTF-8 with every control but LF, CR, BS and TAB as its glyph.
std::string StreamText(std::string_view text);

/// The display for scripts and pipes: screen characters and plain output in one UTF-8 stream.
class StreamDisplay : public DisplayDevice {
 public:
  /// Writes to the file descriptor out, which stays open.
  explicit StreamDisplay(int out) : out_(out) {}
  void NoteScreenChar(std::uint8_t c) override;
  void NoteScreenText(std::string_view text) override;
  void NoteScreenAscii(std::string_view text, std::size_t lines) override;
  void PlainWrite(std::string_view text) override;
  void Refresh() override { Flush(); }
  void Stop() override { Flush(); }
  void Bell() override {}

  /// Writes the lines finished so far, not the one still being written. Safe on another thread
  /// while the program uses the display.
  void SendFinishedLines();

 private:
  void Append(std::uint8_t c);
  void AppendText(std::string_view text);
  /// Adds text of printable ASCII and line feeds, its last line feed lines characters in
  /// (0 for none).
  void AppendAscii(std::string_view text, std::size_t lines);
  void FinishLine();
  /// Adds text and then more to the finished lines.
  void FinishText(std::string_view text, std::string_view more);
  void Flush();

  int out_;
  std::string line_;          // UTF-8 text after the last line feed, of the program's thread
  std::mutex finishedMutex_;  // guards finished_
  std::string finished_;      // finished lines not yet written
  std::mutex writeMutex_;     // one write at a time, so the text keeps its order; guards sending_
  std::string sending_;       // the text being written
};

}  // namespace larkspur
