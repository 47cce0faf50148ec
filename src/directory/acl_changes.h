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

/// Works out the ACL of entry id after the changes, in order, without touching the model.
/// Returns 0 with the new list and the changes as texts, or the code of the first rule broken:
/// ERR_NO_SUCH_ENTRY, ERR_NO_SUCH_ATTRIBUTE, ERR_DUPLICATE_VALUE, ERR_DUPLICATE_ACL,
/// ERR_NO_SUCH_VALUE.
NWDSCCODE PlanAclChanges(const TreeModel& model, EntryId id, const std::vector<AclChange>& changes,
                         std::vector<PlannedValue>* acl, std::vector<JournalChange>* journal);

/// Makes a planned ACL the entry's own.
void CommitAclChanges(TreeModel* model, EntryId id, const std::vector<PlannedValue>& acl);

}  // namespace larkspur
