#pragma once

#include <string>
#include <vector>

#include "directory/nwds_codes.h"
#include "directory/tree_model.h"
#include "directory/tree_store.h"

namespace larkspur {

/// One value of an entry's ACL as a planned change leaves it.
struct PlannedValue {
  AclSlot slot;           // a value the entry has (slot.text is valid when addedText is empty)
  std::string addedText;  // the text of a value the change adds
};

/// One change as the journal records it: its kind and the value's text form.
struct JournalChange {
  AclChange::Kind kind = AclChange::Kind::Add;
  std::string text;
};

/// Works out entry id's ACL after the changes in order; returns 0, or the first broken rule's code.
NWDSCCODE PlanAclChanges(const TreeModel& model, EntryId id, const std::vector<AclChange>& changes,
                         std::vector<PlannedValue>* acl, std::vector<JournalChange>* journal);

/// Returns true when the model has room for the values a planned ACL adds.
bool HasRoomFor(const TreeModel& model, const std::vector<PlannedValue>& acl);

/// Makes a planned ACL the entry's own.
void CommitAclChanges(TreeModel* model, EntryId id, const std::vector<PlannedValue>& acl);

}  // namespace larkspur
