/*
 * Writes the head and the tail of the report around the listing. OpenReport runs once the inputs
 * are settled, the walk in ModifyObject follows, and EndReport comes last; both ends do nothing
 * when reportOn is 0. They share the stream in runSettings.reportFile, and runSettings.interrupted
 * decides which ending is written.
 */
#include "run/report_file.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "console/clock_text.h"
#include "engine/report_stream.h"
#include "engine/run_settings.h"
#include "engine/terminate.h"
#include "pc/display.h"
#include "run/run_inputs.h"

namespace larkspur {

void OpenReport(const RunInputs& inputs, DiskInterface* disk) {
  const RunSettings& s = runSettings;
  if (s.reportOn == 0) return;
  if (!runSettings.reportFile.Open(disk, kReportFileName, inputs.appendReport != 0)) {
    PlainPrintf("\n");
    PlainPrintf("Can not open report file (%s) for output.\n", kReportFileName);
    PlainPrintf("Program execution terminated.\n");
    Terminate(1);
  }
  KeepReportFlushed();

  ReportPrintf("Larkspur %s\n", kVersionText);
  ReportPrintf("\n");
  // DateText and TimeText each reuse one text, so the date is copied before the time is taken.
  const std::string date = DateText(0);
  ReportPrintf("Report file (%s) generated on %s at %s.\n\n", kReportFileName, date.c_str(),
               TimeText(1));
  ReportPrintf("objectName      = <%s>\n", inputs.objectName);
  // With -v the trustee, attribute and rights hold only the placeholders from ApplyViewDefaults,
  // so the block stops at the object name.
  if (s.viewOnly) return;
  ReportPrintf("TrusteeName     = <%s>\n", inputs.trusteeName);
  ReportPrintf("AttributeName   = <%s>\n", inputs.attributeName);
  // With -Z no rights list is parsed, so the block tells whose assignments are cleared instead.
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
    // A nonzero result is kept in interrupted and ends the run, so the second note is not shown
    // after a stop at the first.
    runSettings.interrupted = static_cast<std::int16_t>(MirrorPrintf(14, "%s", note));
    if (runSettings.interrupted) Terminate(1);
  }
}

bool EndReport(std::int16_t appendReport) {
  RunSettings& s = runSettings;
  if (s.reportOn == 0) return true;
  if (s.interrupted) {
    ReportPrintf("\nProgram execution interrupted. ");
    ReportPrintf("This report is incomplete.\n");
    // True here means that the file took all that was written, not that the walk finished.
    if (CloseReport()) return true;
    // The walk was stopped at a page prompt, so the line is not paged: it would ask again.
    PlainPrintf("\nReport file (%s) is incomplete (%s).\n", kReportFileName,
                std::strerror(s.reportFile.error()));
    return false;
  }
  // The screen line is built in two parts: this start, then `generated.`, `appended to.` or, when
  // closing fails, `is incomplete` with the reason.
  std::snprintf(s.MessageBuffer, sizeof s.MessageBuffer, "\nReport file (%s) ", kReportFileName);
  if (ShowText(s.MessageBuffer, 11)) Terminate(1);
  ReportPrintf("\n            *** End of Report ***\n");
  // The report is announced only once all of it is in the file.
  if (!CloseReport()) {
    std::snprintf(s.MessageBuffer, sizeof s.MessageBuffer, "is incomplete (%s).\n",
                  std::strerror(s.reportFile.error()));
    if (ShowText(s.MessageBuffer, 12)) Terminate(1);
    return false;
  }
  std::snprintf(s.MessageBuffer, sizeof s.MessageBuffer, "%s",
                appendReport ? "appended to.\n" : "generated.\n");
  if (ShowText(s.MessageBuffer, 11)) Terminate(1);
  return true;
}

}  // namespace larkspur
