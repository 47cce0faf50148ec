#include "pc/terminal_display.h"

#include "pc/fd_output.h"
#include "pc/teletype.h"
#include "pc/terminal_mode.h"

#include <sys/ioctl.h>

#include <ctime>

namespace larkspur {
namespace {

// During long output the screen is brought up to date this often.
constexpr std::int64_t kRenderEveryMs = 40;
// Characters written between two looks at the clock.
constexpr std::size_t kCharsPerClockCheck = 256;

// The terminal's size; one that tells none is taken to hold the whole screen.
TerminalSize SizeOf(int fd) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return {};
  return TerminalSize{size.ws_row, size.ws_col};
}

std::int64_t NowMs() {
  std::timespec now{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

TerminalDisplay::TerminalDisplay(int terminalFd)
    : terminalFd_(terminalFd), lastRenderMs_(NowMs()) {}

std::string_view TerminalDisplay::Farewell() {
  // Row 25 is the last of the screen; the line feed puts the shell's prompt below it.
  return "\x1b[0m\x1b[?25h\x1b[25;1H\r\n";
}

void TerminalDisplay::Send(std::string_view bytes) {
  if (bytes.empty()) return;
  WriteAll(terminalFd_, bytes);
  bytesSent_ += bytes.size();
}

void TerminalDisplay::Refresh() {
  if (stopped_) return;
  if (TakeRepaintRequest()) RequestRepaint();
  // A resize calls for a repaint, so the size is measured whenever the whole screen is drawn.
  if (lastFrame_ == nullptr) size_ = SizeOf(terminalFd_);
  Frame current = CaptureFrame();
  Send(Render(lastFrame_.get(), current, size_));
  if (lastFrame_ == nullptr) lastFrame_ = std::make_unique<Frame>();
  *lastFrame_ = current;
  lastRenderMs_ = NowMs();
  charsSinceClockCheck_ = 0;
}

void TerminalDisplay::RenderIfDue(std::size_t chars) {
  charsSinceClockCheck_ += chars;
  if (charsSinceClockCheck_ < kCharsPerClockCheck) return;
  charsSinceClockCheck_ = 0;
  if (NowMs() - lastRenderMs_ >= kRenderEveryMs) Refresh();
}

void TerminalDisplay::NoteScreenChar(std::uint8_t) { RenderIfDue(1); }

void TerminalDisplay::NoteScreenText(std::string_view text) { RenderIfDue(text.size()); }

void TerminalDisplay::PlainWrite(std::string_view text) {
  TeletypeWrite(text);
  RenderIfDue(text.size());
}

void TerminalDisplay::WriteIntoScreen(std::string_view text) {
  TeletypeWrite(text);
  Refresh();
}

void TerminalDisplay::Bell() {
  if (!stopped_) Send("\a");
}

void TerminalDisplay::Stop() {
  if (stopped_) return;
  Refresh();
  stopped_ = true;
  // The farewell goes out here, in order after the last frame, rather than from the restore.
  SetFarewell(-1, "");
  Send(Farewell());
  RestoreTerminal();
}

}  // namespace larkspur
