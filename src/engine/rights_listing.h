#pragma once

#include "engine/modify_call.h"

namespace larkspur {

/// Reads the ACL of call.oName chunk by chunk and, per value, shows its row (-v) or applies the
/// trustee match rule: a match is removed at once under -Z, else kept in OldACLRec for the grant.
/// Prints the failure line and returns Flow::Exit on a failure or an ESC at a page prompt.
Flow ScanAcl(ModifyCall& call);

/// The end of an object under -v: under -o, the line telling that no object right was listed.
/// Returns Flow::Exit after ESC at its page prompt.
Flow EndListing(const ModifyCall& call);

}  // namespace larkspur
