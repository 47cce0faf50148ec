#include "engine/engine_output.h"

#include <cassert>
#include <cstdarg>
#include <cstdio>

#include "pc/display.h"
#include "run/code_text.h"
#include "run/report_file.h"
#include "run/run_settings.h"

namespace larkspur {

namespace {

void FormatMessage(const char* format, std::va_list args) {
  const int length =
      std::vsnprintf(runSettings.MessageBuffer, sizeof runSettings.MessageBuffer, format, args);
  // The buffer holds three names of the longest size and the longest fixed text, so an engine
  // message always fits; the formatting is bounded all the same.
  assert(length >= 0 && length < static_cast<int>(sizeof runSettings.MessageBuffer) &&
         "engine message longer than MessageBuffer");
  (void)length;
}

}  // namespace

void ShowPiece(int colour, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  FormatMessage(format, args);
  va_end(args);
  MirrorMessage(colour);
}

bool ShowStored(int colour, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  FormatMessage(format, args);
  va_end(args);
  runSettings.interrupted = static_cast<std::int16_t>(MirrorMessage(colour));
  return runSettings.interrupted != 0;
}

void DebugPrintf(const char* format, ...) {
  if (runSettings.debug == 0) return;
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
