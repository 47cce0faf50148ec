#pragma once

#include "engine/modify_call.h"

namespace larkspur {

/// The blank line that starts every object under -Z, shown in turn after the lines of the
/// changes in flight. Returns Flow::Exit after ESC at its prompt.
Flow ShowRemovalSeparator(ModifyCall& call);

/// Removes one value in a modification of its own, reported once the directory answered it;
/// Flow::Exit on failure or ESC.
Flow RemoveValue(ModifyCall& call, const AclValue& value);

/// Ends an object under -Z: the no-trustee line when nothing matched; Flow::Exit after ESC.
Flow EndRemoval(ModifyCall& call);

}  // namespace larkspur
