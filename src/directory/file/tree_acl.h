#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "directory/file/tree_model.h"
#include "directory/nwds_codes.h"
#include "directory/rules/acl_changes.h"

namespace larkspur {

/// Changes to one entry's ACL as planned; one plan serves one modification after another.
struct EntryPlan {
  std::vector<AclSlot> slots;             // the values the entry had when it was planned
  std::vector<std::string_view> current;  // their texts
  std::vector<PlannedValue> acl;          // the new list
  std::vector<JournalChange> edits;       // the changes as they are written down
  std::vector<AclSlot> kept;              // the new list as the model keeps it
  AclPlanRoom room;                       // what the rules work in
  /// The subject an added value named last, as the model found it; only for the model it was
  /// found in (ForgetSubject when the tree is read again).
  struct Subject {
    bool held = false;
    DirName asked;       // as the change named it, spelled as given
    DirName name;        // the entry's full typed name
    std::string dnText;  // the entry's dn as the tree spells it
  } subject;
  /// The protected attribute an added value named last, and whether the model knows it; only
  /// for the model it was asked of (ForgetSubject when the tree is read again).
  struct Attribute {
    bool held = false;
    std::string name;  // spelled as given
    bool known = false;
  } attribute;
};

/// Forgets the subject and attribute a plan found, as when the tree it was found in is read
/// again.
void ForgetSubject(EntryPlan* plan);

/// Plans changes to an entry's ACL as the model holds it, under the rules of PlanAclChanges; an
/// added value's subject is the subject entry's dn as the tree spells it. Returns 0 or the
/// first broken rule's code.
NWDSCCODE PlanEntryChanges(const TreeModel& model, EntryId id, const std::vector<AclChange>& changes,
                           EntryPlan* plan);

/// Returns true when the model has room for the values a planned ACL adds.
bool HasRoomFor(const TreeModel& model, const EntryPlan& plan);

/// Makes a planned ACL the entry's own.
void CommitAclChanges(TreeModel* model, EntryId id, EntryPlan* plan);

}  // namespace larkspur
