#pragma once

#include "engine/modify_call.h"

namespace larkspur {

/// Makes call.baseContext the directory name context, empties it (it becomes the search base)
/// and reads the context back into call.contextName. Prints the failure line and returns
/// Flow::Exit when a directory call fails.
Flow SetNameContext(ModifyCall& call);

/// Shows the context line: right-aligned on the screen, whole in the report.
void ShowContextLine(const ModifyCall& call);

}  // namespace larkspur
