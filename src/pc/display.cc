#include "pc/display.h"

#include "pc/display_device.h"
#include "pc/fd_output.h"
#include "pc/stream_display.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace larkspur {
namespace {

DisplayDevice* device = nullptr;
bool started = false;

void StopAtExit() { StopDisplay(); }

}  // namespace

DisplayDevice* UseDisplay(DisplayDevice* next) {
  DisplayDevice* before = device;
  device = next;
  return before;
}

void StartDisplay() {
  if (started) return;
  started = true;
  static StreamDisplay streamDisplay(STDOUT_FILENO);
  device = &streamDisplay;
  std::atexit(StopAtExit);
}

void RefreshDisplay() {
  if (device != nullptr) device->Refresh();
}

void StopDisplay() {
  if (device == nullptr) return;
  DisplayDevice* stopping = device;
  device = nullptr;
  stopping->Stop();
}

void NoteScreenChar(std::uint8_t c) {
  if (device != nullptr) device->NoteScreenChar(c);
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
  // What standard output still holds goes first, so the two keep their order on a terminal.
  RefreshDisplay();
  WriteAll(STDERR_FILENO, StreamText(text));
}

void RingBell() {
  if (device != nullptr) device->Bell();
}

}  // namespace larkspur
