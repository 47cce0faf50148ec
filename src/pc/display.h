#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace larkspur {

/// Chooses the display: the terminal display when standard input and standard output are one
/// terminal of at least 80 x 25 (TERM not dumb), else the stream display on standard output,
/// with keys read raw from standard input when it is a terminal. Installs what restores the
/// terminal on every way out and the stop signals (stop_signals.h). From here until the stop,
/// lines held back by the stream display and the C streams (the report) leave the process at
/// least every kFlushEveryMs (flush_thread.h).
void StartDisplay();

/// Renders the changes of video memory to the terminal now; the stream display and the C
/// streams send what they hold.
void RefreshDisplay();

/// Renders the last frame, gives the terminal its own state back and puts the shell prompt
/// below the screen. Safe to call more than once.
void StopDisplay();

/// Tells the display that the screen writer put this character on the screen, as written
/// (line feed, carriage return, back space and tab included); the stream display writes it out.
/// Ignored while no display is started.
void NoteScreenChar(std::uint8_t c);

/// As NoteScreenChar for each character of text, in order.
void NoteScreenText(std::string_view text);

/// As NoteScreenText, for a text of printable ASCII (0x20 to 0x7E) and line feeds only; lines is
/// the length of text up to and with its last line feed, 0 when it has none.
void NoteScreenAscii(std::string_view text, std::size_t lines);

/// Plain output (code page 850 text): into video memory at the cursor while the terminal display
/// owns the terminal, else to standard output as UTF-8, controls but LF, CR, BS, TAB as glyphs.
void PlainWrite(std::string_view text);

/// Formats and writes plain output.
void PlainPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// Writes code page 850 bytes unbuffered to the standard error handle, as UTF-8.
void StandardErrorWrite(std::string_view text);

/// Writes one line of the client's own (UTF-8) on the program's standard error path.
void WriteClientLine(std::string_view utf8);

/// Registers a flush of output held elsewhere (the report file): it runs whenever the display
/// sends what it holds (key waits, the end) and every few tens of milliseconds on the display's
/// flush thread, so it must be safe to call from another thread.
void AddOutputFlush(std::function<void()> flush);

/// Rings the terminal bell on the terminal display; nothing on the stream display.
void RingBell();

/// The rows and columns of the screen's text that the user sees at once.
struct ShownRoom {
  int rows;
  int columns;
};

/// 25 x 80, as the screen is; fewer where the stream display writes to a terminal smaller than
/// that (measured at each call, so a resize counts from then on).
ShownRoom ShownScreenRoom();

}  // namespace larkspur
