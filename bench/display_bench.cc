// What the displays cost for long output: message lines through PageOut with paging off,
// once to the terminal display writing into a pseudo-terminal, once to the stream display
// writing into a pipe. Prints the bytes each sends against the bytes of the text, and the
// cost per line at 1,000, 10,000 and 100,000 lines. The terminal display should send less
// than a tenth of the text, and the cost per line should stay flat.
#include "console/pager.h"
#include "console/screen_writer.h"
#include "engine/run_settings.h"
#include "pc/display_device.h"
#include "pc/stream_display.h"
#include "pc/terminal_display.h"
#include "pc/video.h"

#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace larkspur {
namespace {

// Reads and counts everything that arrives on fd until its writing end closes.
class ByteCounter {
 public:
  explicit ByteCounter(int fd)
      : thread_([this, fd] {
          char chunk[65536];
          for (;;) {
            ssize_t got = read(fd, chunk, sizeof chunk);
            if (got <= 0) break;
            count_ += static_cast<std::uint64_t>(got);
          }
        }) {}
  ~ByteCounter() {
    if (thread_.joinable()) thread_.join();
  }
  /// Waits for the writing end to close; returns the bytes that came.
  std::uint64_t Finish() {
    thread_.join();
    return count_;
  }

 private:
  std::atomic<std::uint64_t> count_{0};
  std::thread thread_;
};

struct Figures {
  std::uint64_t textBytes = 0;
  std::uint64_t sentBytes = 0;
  double nsPerLine = 0;
};

// Shows the lines through PageOut on device; returns the bytes of text and the time per line.
Figures ShowLines(DisplayDevice* device, int lines) {
  runSettings = RunSettings{};
  videoState = VideoState{};
  BiosCursorWord() = 0;
  UseDisplay(device);
  Figures figures;
  auto start = std::chrono::steady_clock::now();
  for (int line = 0; line < lines; ++line) {
    std::snprintf(runSettings.MessageBuffer, sizeof runSettings.MessageBuffer,
                  "   [ BCDRS ]  CN=Trustee%d.OU=Sales.O=Acme\n", line);
    figures.textBytes += std::strlen(runSettings.MessageBuffer);
    PageOut(runSettings.MessageBuffer, 11, runSettings.lineCount, runSettings.pagingOn,
            runSettings.debug);
  }
  device->Stop();
  auto elapsed = std::chrono::steady_clock::now() - start;
  UseDisplay(nullptr);
  figures.nsPerLine =
      static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()) /
      lines;
  return figures;
}

Figures OnTerminal(int lines) {
  int master = -1;
  int slave = -1;
  winsize size{};
  size.ws_col = 80;
  size.ws_row = 25;
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
    std::perror("openpty");
    return {};
  }
  termios mode{};
  tcgetattr(slave, &mode);
  cfmakeraw(&mode);
  tcsetattr(slave, TCSANOW, &mode);
  Figures figures;
  {
    ByteCounter counter(master);
    TerminalDisplay terminal(slave);
    figures = ShowLines(&terminal, lines);
    close(slave);
    figures.sentBytes = counter.Finish();
    if (figures.sentBytes != terminal.BytesSent()) std::fprintf(stderr, "bytes lost on the way\n");
  }
  close(master);
  return figures;
}

Figures OnStream(int lines) {
  int ends[2];
  if (pipe(ends) != 0) {
    std::perror("pipe");
    return {};
  }
  Figures figures;
  {
    ByteCounter counter(ends[0]);
    StreamDisplay stream(ends[1]);
    figures = ShowLines(&stream, lines);
    close(ends[1]);
    figures.sentBytes = counter.Finish();
  }
  close(ends[0]);
  return figures;
}

void Print(const char* display, int lines, const Figures& figures) {
  std::printf("%-8s %7d lines  text %9llu bytes  sent %9llu bytes  (%6.2f%% of the text)  %7.0f ns/line\n",
              display, lines, static_cast<unsigned long long>(figures.textBytes),
              static_cast<unsigned long long>(figures.sentBytes),
              figures.textBytes == 0 ? 0.0 : 100.0 * static_cast<double>(figures.sentBytes) /
                                                 static_cast<double>(figures.textBytes),
              figures.nsPerLine);
}

}  // namespace
}  // namespace larkspur

int main() {
  const int kLines[] = {1000, 10000, 100000};
  for (int lines : kLines) larkspur::Print("terminal", lines, larkspur::OnTerminal(lines));
  for (int lines : kLines) larkspur::Print("stream", lines, larkspur::OnStream(lines));
  return 0;
}
