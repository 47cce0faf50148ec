#pragma once

#include "engine/modify_call.h"

namespace larkspur {

/// Makes ChangeBuf for the object about to be worked on and sets it up for a modification.
/// Prints the failure line and returns Flow::Exit when a directory call fails.
Flow PrepareChangeBuf(ModifyCall& call);

/// Grants the trustee aclRights to the attribute of call.oName in one modification, under -x
/// removing the matched old value in the same one, and reports the outcome in its colour.
/// A refused modification is reported and the walk goes on. Returns Flow::Exit when the change
/// can not be built (failure line printed) or after ESC at a page prompt.
Flow GrantRights(ModifyCall& call);

/// Releases ChangeBuf at the end of an object.
void ReleaseChangeBuf(ModifyCall& call);

}  // namespace larkspur
