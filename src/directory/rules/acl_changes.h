#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "directory/nwds_codes.h"
#include "directory/rules/dn_text.h"
#include "directory/rules/tree_store.h"

namespace larkspur {

/// What the ACL rules ask of the directory while they check a modification.
class AclRuleDirectory {
 public:
  virtual ~AclRuleDirectory() = default;
  /// Gives the full typed name and the DN text of the object subject names, as the directory
  /// spells them. Returns 0, ERR_NO_SUCH_ENTRY when there is none, or a code.
  virtual NWDSCCODE FindSubject(const DirName& subject, DirName* name, std::string* dnText) = 0;
  /// Returns true when the directory knows the protected attribute name.
  virtual bool IsKnownAttribute(std::string_view name) = 0;
};

/// One value of an entry's ACL as a planned change leaves it.
struct PlannedValue {
  std::int32_t kept = -1;  // index of a value the entry has, or -1 for one the change adds
  std::string addedText;   // the text of a value the change adds
};

/// One change as it is written down (the journal, an LDAP modify): its kind and the value's text.
struct JournalChange {
  AclChange::Kind kind = AclChange::Kind::Add;
  std::string text;
};

/// The room one plan after another works in, so that planning a modification like the one
/// before it takes no fresh memory.
class AclPlanRoom {
 public:
  AclPlanRoom();
  ~AclPlanRoom();
  AclPlanRoom(const AclPlanRoom&) = delete;
  AclPlanRoom& operator=(const AclPlanRoom&) = delete;

  struct Working;
  std::vector<Working> list;  // the values being worked on; their room serves the next plan
  std::string subjectText;    // the DN text of the subject an added value names
  PlainDn plain;              // a value's subject DN, split to be compared
  /// The DN subject of a value compared last with a change's subject name, and the outcome.
  struct Compared {
    bool held = false;
    std::string dnText;  // the value's subject DN as written
    DirName name;        // the change's subject, as spelled
    bool same = false;
  } compared;
  /// The text of the value added last, and what it was made of.
  struct Formatted {
    bool held = false;
    std::uint32_t privileges = 0;
    std::string subjectText;
    std::string attr;
    std::string text;
  } formatted;
};

/// Works out an ACL after the changes in order, from the texts of the values it has now: an
/// added value's subject must exist (ERR_NO_SUCH_ENTRY), its attribute be known
/// (ERR_NO_SUCH_ATTRIBUTE), the same value must not be there (ERR_DUPLICATE_VALUE) nor another
/// of the same subject and attribute (ERR_DUPLICATE_ACL); a removed value must be there
/// (ERR_NO_SUCH_VALUE). Returns 0 with the new list and the edits, or the first broken rule's
/// code (ERR_FATAL for a value that does not parse, or the directory's own code).
NWDSCCODE PlanAclChanges(const std::vector<std::string_view>& current,
                         const std::vector<AclChange>& changes, AclRuleDirectory& directory,
                         std::vector<PlannedValue>* acl, std::vector<JournalChange>* edits);
/// As PlanAclChanges, for values known to be well formed (a loaded tree checked them): a value
/// is split further than its attribute name only when a change's attribute is that one.
NWDSCCODE PlanCheckedAclChanges(const std::vector<std::string_view>& current,
                                const std::vector<AclChange>& changes,
                                AclRuleDirectory& directory, std::vector<PlannedValue>* acl,
                                std::vector<JournalChange>* edits);
/// As PlanCheckedAclChanges, working in room, and using the room acl and edits have.
NWDSCCODE PlanCheckedAclChanges(const std::vector<std::string_view>& current,
                                const std::vector<AclChange>& changes,
                                AclRuleDirectory& directory, std::vector<PlannedValue>* acl,
                                std::vector<JournalChange>* edits, AclPlanRoom* room);

}  // namespace larkspur
