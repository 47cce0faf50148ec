#pragma once

#include "pc/display_device.h"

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
  void PlainWrite(std::string_view text) override;
  void Refresh() override { Flush(); }
  void Stop() override { Flush(); }
  void Bell() override {}

 private:
  void Append(std::uint8_t c);
  void Flush();

  int out_;
  std::string pending_;  // UTF-8 text not yet written
};

}  // namespace larkspur
