#pragma once

#include "engine/modify_call.h"

namespace larkspur {

/// Makes ChangeBuf for the next object, set up for a modification; Flow::Exit on a failure.
Flow PrepareChangeBuf(ModifyCall& call);

/// Grants (under -x replaces) in one modification, reported once the directory answered it;
/// Flow::Exit on failure or ESC.
Flow GrantRights(ModifyCall& call);

/// Releases ChangeBuf at the end of an object; the release's code is the last directory status.
void ReleaseChangeBuf(ModifyCall& call);

}  // namespace larkspur
