#include "engine/terminate.h"

#include <cstdio>
#include <cstdlib>

#include "console/pager.h"
#include "directory/nwds.h"
#include "engine/report_stream.h"
#include "engine/run_settings.h"
#include "pc/display.h"

namespace larkspur {

void Terminate(std::int16_t exitCode) {
  CloseReport();
  std::fflush(nullptr);
  ScreenEnd();
  NWFreeUnicodeTables();
  if (runSettings.contextCreated) {
    NWDSFreeContext(runSettings.context);
    runSettings.contextCreated = 0;
  }
  StopDisplay();
  std::exit(exitCode);
}

}  // namespace larkspur
