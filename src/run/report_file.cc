#include "run/report_file.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <string_view>

#include "console/clock_text.h"
#include "pc/code_page.h"
#include "pc/display.h"
#include "run/run_inputs.h"
#include "run/run_settings.h"
#include "run/terminate.h"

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

void OpenReport(const RunInputs& inputs) {
  const RunSettings& s = runSettings;
  if (s.reportOn == 0) return;
  runSettings.reportFile = std::fopen(kReportFileName, inputs.appendReport ? "a" : "w");
  if (runSettings.reportFile == nullptr) {
    PlainPrintf("\n");
    PlainPrintf("Can not open report file (%s) for output.\n", kReportFileName);
    PlainPrintf("Program execution terminated.\n");
    Terminate(1);
  }

  ReportPrintf("Larkspur %s\n", kVersionText);
  ReportPrintf("\n");
  // DateText and TimeText each reuse one text, so the date is copied before the time is taken.
  const std::string date = DateText(0);
  ReportPrintf("Report file (%s) generated on %s at %s.\n\n", kReportFileName, date.c_str(),
               TimeText(1));
  ReportPrintf("objectName      = <%s>\n", inputs.objectName);
  if (s.viewOnly) return;
  ReportPrintf("TrusteeName     = <%s>\n", inputs.trusteeName);
  ReportPrintf("AttributeName   = <%s>\n", inputs.attributeName);
  if (s.clearAll) {
    ReportPrintf(s.allTrustees ? "Clearing all trustee " : "Clearing selected trustee ");
    ReportPrintf("assignments.\n");
  } else {
    ReportPrintf("RightsList      = <%s>\n\n", inputs.rightsList);
  }
}

void ShowClosingNotes() {
  static const char* const kNotes[] = {"\n\nNote that all NDS object names are relative\n",
                                       "to the context of the named NDS object.\n"};
  for (const char* note : kNotes) {
    runSettings.interrupted = static_cast<std::int16_t>(MirrorPrintf(14, "%s", note));
    if (runSettings.interrupted) Terminate(1);
  }
}

void EndReport(std::int16_t appendReport) {
  RunSettings& s = runSettings;
  if (s.reportOn == 0) return;
  if (s.interrupted) {
    ReportPrintf("\nProgram execution interrupted. ");
    ReportPrintf("This report is incomplete.\n");
    return;
  }
  std::snprintf(s.MessageBuffer, sizeof s.MessageBuffer, "\nReport file (%s) ", kReportFileName);
  if (ShowText(s.MessageBuffer, 11)) Terminate(1);
  std::snprintf(s.MessageBuffer, sizeof s.MessageBuffer, "%s",
                appendReport ? "appended to.\n" : "generated.\n");
  ReportPrintf("\n            *** End of Report ***\n");
  if (ShowText(s.MessageBuffer, 11)) Terminate(1);
}

void CloseReport() {
  if (runSettings.reportFile == nullptr) return;
  std::fclose(runSettings.reportFile);
  runSettings.reportFile = nullptr;
}

}  // namespace larkspur
