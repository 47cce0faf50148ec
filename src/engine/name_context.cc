/*
 * Makes the target's container the directory's name context and shows it to the user.
 * SetNameContext writes the context and reads it back into contextName, which ShowContextLine
 * prints, so it must run first. The report gets each text from MessageBuffer before the screen
 * copy is padded.
 */
#include "engine/name_context.h"

#include <cstdio>

#include "console/text_utils.h"
#include "engine/engine_output.h"
#include "engine/report_stream.h"
#include "engine/run_settings.h"

namespace larkspur {

namespace {

// Shows MessageBuffer padded or cut to width and right-aligned: the report has it whole.
void ShowAligned(std::int16_t width) {
  PadTo(runSettings.MessageBuffer, width);
  RightJustify(runSettings.MessageBuffer);
  ShowText(runSettings.MessageBuffer, 15);
}

}  // namespace

Flow SetNameContext(ModifyCall& call) {
  const NWDSContextHandle context = runSettings.context;
  call.ccode = NWDSSetContext(context, DCK_NAME_CONTEXT, call.baseContext);
  if (call.ccode != 0) {
    PrintCodeFailure("NWDSSetContext (ModifyObject) returned: ", call.ccode);
    return Flow::Exit;
  }
  // WalkObjects starts its search at baseContext. Left filled, it would name the container a
  // second time, relative to the context just set.
  call.baseContext[0] = '\0';
  call.ccode = NWDSGetContext(context, DCK_NAME_CONTEXT, call.contextName);
  if (call.ccode != 0) {
    PrintCodeFailure("NWDSGetContext (ModifyObject) returned: ", call.ccode);
    return Flow::Exit;
  }
  return Flow::Next;
}

void ShowContextLine(const ModifyCall& call) {
  char* buffer = runSettings.MessageBuffer;
  const std::size_t size = sizeof runSettings.MessageBuffer;
  if (runSettings.viewOnly) {
    const bool subtree = runSettings.searchSubtree != 0;
    std::snprintf(buffer, size, "Search context = <%s>", call.contextName);
    ReportPrintf("%s", buffer);
    // The widths leave room for the ending, so both forms end at column 75: 65 plus the 10
    // characters of " and below", or 70 plus the 5 of " only".
    ShowAligned(subtree ? 65 : 70);
    std::snprintf(buffer, size, "%s", subtree ? " and below" : " only");
    ReportPrintf("%s.\n", buffer);
    ShowText(runSettings.MessageBuffer, 15);
    return;
  }
  std::snprintf(buffer, size, "Current context = <%s>", call.contextName);
  ReportPrintf("%s\n\n", buffer);
  ShowAligned(75);
  std::snprintf(buffer, size, "%s", "\n\n");
  ShowText(runSettings.MessageBuffer, 15);
}

}  // namespace larkspur
