/*
 * Ends the process from any point of the run, closing the report before the screen, Unicode tables
 * and directory context are released.
 */
#include "run/terminate.h"

#include <cstdio>
#include <cstdlib>

#include "console/pager.h"
#include "directory/nwds.h"
#include "pc/display.h"
#include "run/report_file.h"
#include "run/run_settings.h"

namespace larkspur {

void Terminate(std::int16_t exitCode) {
  CloseReport();
  std::fflush(nullptr);
  ScreenEnd();
  NWFreeUnicodeTables();
  // CreateContext sets this flag only on success, so an earlier end has no context to free.
  if (runSettings.contextCreated) {
    NWDSFreeContext(runSettings.context);
    runSettings.contextCreated = 0;
  }
  StopDisplay();
  std::exit(exitCode);
}

}  // namespace larkspur
