#pragma once

namespace larkspur {

/// Makes a hang-up, Ctrl-C and a termination signal ask the program to stop, as ESC at a page
/// prompt does: from then on every key read is ESC. A second one while the program stops gives
/// the terminal back and ends the process at once. A signal the caller chose to ignore stays
/// ignored. Safe to call more than once.
void InstallStopHandlers();

/// Returns the number of the first stop signal that came, or 0 while none did.
int StopSignal();

}  // namespace larkspur
