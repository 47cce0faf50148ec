#pragma once

#include "engine/modify_call.h"

namespace larkspur {

/// Walks the matching objects batch by batch; returns when done, failed or stopped by ESC.
void WalkObjects(ModifyCall& call);

}  // namespace larkspur
