/*
 * Formats printf-style messages and sends them to both report and screen. ShowPiece and ShowStored
 * hand their arguments to ShowMessage, which fills the shared runSettings.MessageBuffer and passes
 * a text too long for it to ShowFormatted. A nonzero answer means ESC: ShowPiece drops it,
 * ShowStored keeps it in runSettings.interrupted.
 */
#include "engine/engine_output.h"

#include <cassert>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <string_view>

#include "console/code_text.h"
#include "engine/message_format.h"
#include "engine/report_stream.h"
#include "engine/run_settings.h"
#include "pc/display.h"

namespace larkspur {

namespace {

constexpr std::size_t kBufferSize = sizeof runSettings.MessageBuffer;

}  // namespace

// A piece never fits MessageBuffer only when a tree's ACL names a protected attribute longer
// than the buffer: the report then gets it whole and the screen in buffer-sized parts, so
// nothing of the row is lost.
int ShowMessage(int colour, const char* format, std::va_list args) {
  // The first pass uses up a copy, because an overlong text is formatted again from args.
  std::va_list measure;
  va_copy(measure, args);
  const int length = FormatMessage(runSettings.MessageBuffer, kBufferSize, format, measure);
  va_end(measure);
  assert(length >= 0 && "engine message that cannot be formatted");
  // With asserts compiled out, the message is dropped and counts as no ESC.
  if (length < 0) return 0;
  const auto size = static_cast<std::size_t>(length);
  if (size < kBufferSize) return MirrorMessage({runSettings.MessageBuffer, size}, colour);
  std::string text(size + 1, '\0');
  FormatMessage(text.data(), text.size(), format, args);
  text.resize(size);
  return ShowFormatted(colour, text);
}

int ShowFormatted(int colour, std::string_view text) {
  if (text.size() < kBufferSize) return MirrorMessage(text, colour);
  ReportWrite(text);
  // With a buffer of N bytes, 2N characters go out as N-1, N-1 and 2.
  for (std::size_t at = 0; at < text.size(); at += kBufferSize - 1) {
    const int answer = ShowText(text.substr(at, kBufferSize - 1), colour);
    if (answer != 0) return answer;
  }
  return 0;
}

void ShowPiece(int colour, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  ShowMessage(colour, format, args);
  va_end(args);
}

bool ShowStored(int colour, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  const int answer = ShowMessage(colour, format, args);
  va_end(args);
  // Each call overwrites the flag, so a later 0 would erase an ESC.
  runSettings.interrupted = static_cast<std::int16_t>(answer);
  return answer != 0;
}

// Uses its own line, leaving MessageBuffer untouched; longer text is cut.
void DebugWrite(const char* format, ...) {
  char line[kMessageBufferSize];
  std::va_list args;
  va_start(args, format);
  FormatMessage(line, sizeof line, format, args);
  va_end(args);
  PlainWrite(line);
}

// A ccode of -601 prints as 0xfda7 (-601).
void PrintCodeFailure(const char* lead, std::int16_t ccode) {
  PlainPrintf("%s%s\n", lead, HexThenDecimal(ccode).text);
}

}  // namespace larkspur
