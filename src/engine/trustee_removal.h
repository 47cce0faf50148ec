#pragma once

#include "engine/modify_call.h"

namespace larkspur {

/// The blank line that starts every object under -Z. Returns Flow::Exit after ESC at its prompt.
Flow ShowRemovalSeparator();

/// Removes one value in a modification of its own and reports it; Flow::Exit on failure or ESC.
Flow RemoveValue(ModifyCall& call, const AclValue& value);

/// Ends an object under -Z: the no-trustee line when nothing matched; Flow::Exit after ESC.
Flow EndRemoval(const ModifyCall& call);

}  // namespace larkspur
