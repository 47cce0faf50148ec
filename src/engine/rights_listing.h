#pragma once

#include "engine/modify_call.h"

namespace larkspur {

/// Reads the ACL in chunks, listing (-v) or matching each value; Flow::Exit on failure or ESC.
Flow ScanAcl(ModifyCall& call);

/// Ends an object under -v: the no-object-rights line under -o; Flow::Exit after ESC.
Flow EndListing(const ModifyCall& call);

}  // namespace larkspur
