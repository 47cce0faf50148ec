#include "pc/display.h"

#include "pc/video.h"

#include "pc/code_page.h"
#include "pc/display_device.h"
#include "pc/fd_output.h"
#include "pc/flush_thread.h"
#include "pc/stop_signals.h"
#include "pc/stream_display.h"
#include "pc/terminal_display.h"
#include "pc/terminal_mode.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace larkspur {
namespace {

DisplayDevice* device = nullptr;
bool started = false;
// The terminal display, when standard error writes to the terminal it owns.
TerminalDisplay* errorsOnScreen = nullptr;
// The stream display, when it is the one started.
StreamDisplay* streamStarted = nullptr;
// The stream display writes to a terminal: its size bounds what the user sees at once.
bool streamOnTerminal = false;
// Sends held-back output while the started display is in use.
std::optional<FlushThread> flushThread;

void StopAtExit() { StopDisplay(); }

bool IsSameTerminal(int a, int b) {
  struct stat first {};
  struct stat second {};
  return isatty(a) && isatty(b) && fstat(a, &first) == 0 && fstat(b, &second) == 0 &&
         first.st_rdev == second.st_rdev;
}

bool CanShowScreen(int terminalFd) {
  const char* term = std::getenv("TERM");
  // A terminal that knows no cursor moves or colours gets the plain stream.
  if (term != nullptr && std::string_view(term) == "dumb") return false;
  winsize size{};
  if (ioctl(terminalFd, TIOCGWINSZ, &size) != 0) return false;
  return size.ws_col >= kScreenColumns && size.ws_row >= kScreenRows;
}

DisplayDevice* ChooseDisplay() {
  if (isatty(STDIN_FILENO)) {
    // The screen is drawn only on the terminal its keys come from. Standard output sent to a
    // file or a pipe gets the screen's text, and the keys still come from the terminal.
    if (IsSameTerminal(STDIN_FILENO, STDOUT_FILENO) && CanShowScreen(STDOUT_FILENO) &&
        EnterRawInput(STDIN_FILENO)) {
      static TerminalDisplay terminalDisplay(STDOUT_FILENO);
      SetFarewell(STDOUT_FILENO, TerminalDisplay::Farewell());
      InstallRestoreHandlers();
      if (IsSameTerminal(STDIN_FILENO, STDERR_FILENO)) errorsOnScreen = &terminalDisplay;
      return &terminalDisplay;
    }
    // Keys typed for the stream display are still read raw and without echo.
    if (EnterRawInput(STDIN_FILENO)) InstallRestoreHandlers();
  }
  static StreamDisplay streamDisplay(STDOUT_FILENO);
  streamStarted = &streamDisplay;
  streamOnTerminal = isatty(STDOUT_FILENO) != 0;
  return &streamDisplay;
}

// Flushes of output held elsewhere; set up before the flush thread starts or under the lock.
std::mutex flushesMutex;
std::vector<std::function<void()>> outputFlushes;

void FlushHeldElsewhere() {
  std::lock_guard<std::mutex> lock(flushesMutex);
  for (const std::function<void()>& flush : outputFlushes) flush();
}

// Runs on the flush thread.
void SendHeldOutput() {
  // The report first, so it goes out even while standard output takes no text.
  std::fflush(nullptr);
  FlushHeldElsewhere();
  if (streamStarted != nullptr) streamStarted->SendFinishedLines();
}

}  // namespace

DisplayDevice* UseDisplay(DisplayDevice* next) {
  DisplayDevice* before = device;
  device = next;
  return before;
}

void StartDisplay() {
  if (started) return;
  started = true;
  InstallStopHandlers();
  device = ChooseDisplay();
  flushThread.emplace(SendHeldOutput);
  // Registered after the display is made, so it runs before the display is destroyed.
  std::atexit(StopAtExit);
}

void RefreshDisplay() {
  if (device != nullptr) device->Refresh();
  std::fflush(nullptr);
  FlushHeldElsewhere();
}

void AddOutputFlush(std::function<void()> flush) {
  std::lock_guard<std::mutex> lock(flushesMutex);
  outputFlushes.push_back(std::move(flush));
}

void StopDisplay() {
  // The last of the output goes out on this thread, after anything the flush thread sends.
  flushThread.reset();
  DisplayDevice* stopping = device;
  device = nullptr;
  errorsOnScreen = nullptr;
  if (stopping != nullptr) stopping->Stop();
  RestoreTerminal();
}

void NoteScreenChar(std::uint8_t c) {
  if (device != nullptr) device->NoteScreenChar(c);
}

void NoteScreenText(std::string_view text) {
  if (device != nullptr) device->NoteScreenText(text);
}

void NoteScreenAscii(std::string_view text, std::size_t lines) {
  if (device != nullptr) device->NoteScreenAscii(text, lines);
}

void PlainWrite(std::string_view text) {
  if (device != nullptr) {
    device->PlainWrite(text);
    return;
  }
  // Before the display starts and after it stops, plain output goes straight out.
  WriteAll(STDOUT_FILENO, StreamText(text));
}

void PlainPrintf(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::va_list again;
  va_copy(again, args);
  int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  if (length > 0) {
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, again);
    text.resize(static_cast<std::size_t>(length));
    PlainWrite(text);
  }
  va_end(again);
}

void StandardErrorWrite(std::string_view text) {
  // On the terminal the display owns, error output is console output like any other.
  if (errorsOnScreen != nullptr && device == errorsOnScreen) {
    errorsOnScreen->WriteIntoScreen(text);
    return;
  }
  // What standard output still holds goes first, so the two keep their order on a terminal.
  RefreshDisplay();
  WriteAll(STDERR_FILENO, StreamText(text));
}

ShownRoom ShownScreenRoom() {
  ShownRoom room{kScreenRows, kScreenColumns};
  if (!streamOnTerminal || device == nullptr || device != streamStarted) return room;
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return room;
  if (size.ws_row > 0 && size.ws_row < kScreenRows) room.rows = size.ws_row;
  if (size.ws_col > 0 && size.ws_col < kScreenColumns) room.columns = size.ws_col;
  return room;
}

void RingBell() {
  if (device != nullptr) device->Bell();
}

void WriteClientLine(std::string_view utf8) {
  // Controls, stray bytes and characters the code page lacks all arrive as visible escapes.
  std::string text;
  // VisibleUtf8 has escaped every "{" already, so its own escapes must stay as they are.
  Utf8ToEscapedCp850(VisibleUtf8(utf8), TextSource::Typed, &text);
  StandardErrorWrite(text + "\n");
}

}  // namespace larkspur
