#pragma once

#include "engine/modify_call.h"

namespace larkspur {

/// Makes Buf2 and the filter buffer and encodes the filter that selects the objects whose CN, OU
/// or O (a country target: C) equals call.oName. Prints the numbered failure line and returns
/// Flow::Exit when a directory call fails.
Flow BuildSearchFilter(ModifyCall& call);

}  // namespace larkspur
