#include "engine/terminate.h"

#include <cstdlib>

#include "console/pager.h"
#include "directory/nwds.h"
#include "engine/report_stream.h"
#include "engine/run_settings.h"
#include "pc/display.h"
#include "pc/stop_signals.h"

namespace larkspur {

void Terminate(std::int16_t exitCode) {
  CloseReport();
  // What the screen shows is sent before the directory is closed, which may take a while.
  RefreshDisplay();
  ScreenEnd();
  NWFreeUnicodeTables();
  if (runSettings.contextCreated) {
    // The directory says at its close when the run could not see all it holds (a value of a
    // server entry that does not read): the run fails then, after doing all it could.
    const NWDSCCODE closed = NWDSFreeContext(runSettings.context);
    if (closed != 0 && exitCode == 0) exitCode = 1;
    runSettings.contextCreated = 0;
  }
  StopDisplay();
  // A run stopped by a signal ends with the status the shell gives a process that signal ended.
  if (StopSignal() != 0) exitCode = static_cast<std::int16_t>(128 + StopSignal());
  std::exit(exitCode);
}

}  // namespace larkspur
