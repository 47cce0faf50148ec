#pragma once

#include "engine/modify_call.h"

namespace larkspur {

/// Makes Buf2 and the filter CN, OU or O (a country: C) = oName; Flow::Exit on a failure.
Flow BuildSearchFilter(ModifyCall& call);

}  // namespace larkspur
