#pragma once

#include "pc/display_device.h"
#include "pc/terminal_render.h"

#include <cstdint>
#include <memory>

namespace larkspur {

/// Shows video memory on a terminal, sending only what changed; drawn again whole after every
/// resize, and only as far as it fits while the terminal is smaller than 80 x 25.
class TerminalDisplay : public DisplayDevice {
 public:
  /// Draws on the terminal written through terminalFd; plain output goes into video memory.
  explicit TerminalDisplay(int terminalFd);
  void NoteScreenChar(std::uint8_t c) override;
  void NoteScreenText(std::string_view text) override;
  void PlainWrite(std::string_view text) override;
  void Refresh() override;
  void Stop() override;
  void Bell() override;

  /// Writes text into video memory at the cursor, as DOS writes to the console, and shows it.
  void WriteIntoScreen(std::string_view text);
  /// Returns the bytes sent to the terminal so far.
  std::uint64_t BytesSent() const { return bytesSent_; }
  /// Makes the next render clear the terminal and draw everything.
  void RequestRepaint() { lastFrame_.reset(); }
  /// Returns the farewell: the terminal's own colours, the cursor shown, below the screen.
  static std::string_view Farewell();

 private:
  void Send(std::string_view bytes);
  void RenderIfDue(std::size_t chars);

  int terminalFd_;
  std::unique_ptr<Frame> lastFrame_;  // what the terminal shows; null before the first render
  TerminalSize size_;                 // the terminal's size at the last full render
  std::uint64_t bytesSent_ = 0;            // bytes written to the terminal
  std::size_t charsSinceClockCheck_ = 0;  // characters since the clock was last read
  std::int64_t lastRenderMs_ = 0;          // monotonic time of the last render
  bool stopped_ = false;                   // the terminal was given back
};

}  // namespace larkspur
