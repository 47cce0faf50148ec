#pragma once

#include "engine/modify_call.h"

namespace larkspur {

/// Walks the objects batch by batch (the single named object when the target has no wildcard)
/// and does each object's rights work; shows the no-match line when nothing was found.
/// Returns when the exit path is due: the walk is complete, or it was left on a failure (line
/// printed) or an ESC at a page prompt.
void WalkObjects(ModifyCall& call);

}  // namespace larkspur
