#pragma once

#include <vector>

#include "directory/acl_changes.h"
#include "directory/nwds_codes.h"
#include "directory/tree_model.h"

namespace larkspur {

/// Plans changes to an entry's ACL as the model holds it, under the rules of PlanAclChanges; an
/// added value's subject is the subject entry's dn as the tree spells it. slots gets the values
/// the entry has now. Returns 0 or the first broken rule's code.
NWDSCCODE PlanEntryChanges(const TreeModel& model, EntryId id, const std::vector<AclChange>& changes,
                           std::vector<AclSlot>* slots, std::vector<PlannedValue>* acl,
                           std::vector<JournalChange>* texts);

/// Returns true when the model has room for the values a planned ACL adds.
bool HasRoomFor(const TreeModel& model, const std::vector<PlannedValue>& acl);

/// Makes a planned ACL the entry's own; slots are the values it had when it was planned.
void CommitAclChanges(TreeModel* model, EntryId id, const std::vector<AclSlot>& slots,
                      const std::vector<PlannedValue>& acl);

}  // namespace larkspur
