#include "run/report_file.h"

#include <cstdio>
#include <string>

#include "console/clock_text.h"
#include "engine/report_stream.h"
#include "engine/run_settings.h"
#include "engine/terminate.h"
#include "pc/display.h"
#include "run/run_inputs.h"

namespace larkspur {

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

}  // namespace larkspur
