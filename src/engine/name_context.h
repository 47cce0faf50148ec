#pragma once

#include "engine/modify_call.h"

namespace larkspur {

/// Sets baseContext as the name context and reads it into contextName; Flow::Exit on a failure.
Flow SetNameContext(ModifyCall& call);

/// Shows the context line: right-aligned on the screen, whole in the report.
void ShowContextLine(const ModifyCall& call);

}  // namespace larkspur
