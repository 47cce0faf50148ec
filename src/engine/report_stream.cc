#include "engine/report_stream.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <string_view>

#include "engine/run_settings.h"
#include "pc/code_page.h"

namespace larkspur {

namespace {

// The report is read on a terminal, so a control byte that came with a name (from the command
// line or the tree) is written as its glyph; only the line feed keeps acting as the line end.
std::string ReportText(std::string_view text) {
  std::string utf8;
  utf8.reserve(text.size());
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    utf8 += Cp850GlyphsToUtf8(text.substr(0, end));
    if (end == std::string_view::npos) break;
    utf8 += '\n';
    text.remove_prefix(end + 1);
  }
  return utf8;
}

}  // namespace

void ReportPrintf(const char* format, ...) {
  if (runSettings.reportOn == 0 || runSettings.reportFile == nullptr) return;
  std::va_list args;
  va_start(args, format);
  std::va_list measure;
  va_copy(measure, args);
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (length < 0) {
    va_end(args);
    return;
  }
  // Sized to the whole text, so nothing is cut and nothing is written past the end.
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, args);
  va_end(args);
  text.resize(static_cast<std::size_t>(length));
  const std::string utf8 = ReportText(text);
  std::fwrite(utf8.data(), 1, utf8.size(), runSettings.reportFile);
}

int MirrorMessage(int colour) {
  ReportPrintf("%s", runSettings.MessageBuffer);
  return ShowText(runSettings.MessageBuffer, colour);
}

int MirrorPrintf(int colour, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::vsnprintf(runSettings.MessageBuffer, sizeof runSettings.MessageBuffer, format, args);
  va_end(args);
  return MirrorMessage(colour);
}

void CloseReport() {
  if (runSettings.reportFile == nullptr) return;
  std::fclose(runSettings.reportFile);
  runSettings.reportFile = nullptr;
}

}  // namespace larkspur
