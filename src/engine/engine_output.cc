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

// Shows a piece that FormatTexts could not format: through vsnprintf into MessageBuffer,
// mirrored to the report and shown; returns the answer of PageOut. A piece never fits only when
// a tree's ACL names a protected attribute longer than the buffer: the report then gets it whole
// and the screen in buffer-sized parts, so nothing of the row is lost.
int ShowFormatted(int colour, const char* format, std::va_list args) {
  std::va_list measure;
  va_copy(measure, args);
  const int length = std::vsnprintf(runSettings.MessageBuffer, kBufferSize, format, measure);
  va_end(measure);
  assert(length >= 0 && "engine message that cannot be formatted");
  if (length < 0) return 0;
  if (static_cast<std::size_t>(length) < kBufferSize) return MirrorMessage(colour);

  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, args);
  text.resize(static_cast<std::size_t>(length));
  ReportPrintf("%s", text.c_str());
  for (std::size_t at = 0; at < text.size(); at += kBufferSize - 1) {
    std::snprintf(runSettings.MessageBuffer, kBufferSize, "%s", text.c_str() + at);
    const int answer = ShowText(runSettings.MessageBuffer, colour);
    if (answer != 0) return answer;
  }
  return 0;
}

// Most pieces are names set into fixed text, which FormatTexts puts into MessageBuffer without
// vsnprintf. Returns the answer of PageOut.
int ShowMessage(int colour, const char* format, std::va_list args) {
  std::va_list texts;
  va_copy(texts, args);
  const int formatted = FormatTexts(runSettings.MessageBuffer, kBufferSize, format, texts);
  va_end(texts);
  if (formatted < 0) return ShowFormatted(colour, format, args);
  const auto length = static_cast<std::size_t>(formatted);
  return MirrorMessage(std::string_view(runSettings.MessageBuffer, length), colour);
}

}  // namespace

void ShowPiece(int colour, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  ShowMessage(colour, format, args);
  va_end(args);
}

bool ShowStored(int colour, const char* format, ...) {
  // As ShowMessage, with the arguments taken a second time only for a piece FormatTexts leaves:
  // the run shows a few of these on every object.
  std::va_list args;
  va_start(args, format);
  const int formatted = FormatTexts(runSettings.MessageBuffer, kBufferSize, format, args);
  va_end(args);
  int answer = 0;
  if (formatted >= 0) {
    // As MirrorMessage does.
    const std::string_view text(runSettings.MessageBuffer, static_cast<std::size_t>(formatted));
    if (runSettings.reportOn != 0) ReportWrite(text);
    answer = ShowText(text, colour);
  } else {
    va_start(args, format);
    answer = ShowFormatted(colour, format, args);
    va_end(args);
  }
  runSettings.interrupted = static_cast<std::int16_t>(answer);
  return answer != 0;
}

void DebugWrite(const char* format, ...) {
  char line[kMessageBufferSize];
  std::va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  PlainWrite(line);
}

void PrintCodeFailure(const char* lead, std::int16_t ccode) {
  PlainPrintf("%s%s\n", lead, HexThenDecimal(ccode).text);
}

}  // namespace larkspur
