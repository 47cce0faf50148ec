#pragma once

#include "engine/modify_call.h"

namespace larkspur {

/// The blank line that starts every object under -Z. Returns Flow::Exit after ESC at its prompt.
Flow ShowRemovalSeparator();

/// Removes one matched ACL value from call.oName with a modification of its own and reports it;
/// a refused removal is reported and the scan goes on. Returns Flow::Exit when the change can not
/// be built (failure line printed) or after ESC at a page prompt.
Flow RemoveValue(ModifyCall& call, const AclValue& value);

/// The end of an object under -Z: the line telling that nothing was removed, when nothing matched.
/// Returns Flow::Exit after ESC at a page prompt.
Flow EndRemoval(const ModifyCall& call);

}  // namespace larkspur
