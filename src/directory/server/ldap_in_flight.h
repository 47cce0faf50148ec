#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "directory/rules/acl_changes.h"
#include "directory/rules/tree_store.h"
#include "directory/server/ldap_pre_read.h"

namespace larkspur {

// The records of the server store's modification path (ldap_modify.cc, ldap_in_flight.cc).

/// What a modification does to the entry's auxiliary class that allows ACL values.
enum class ClassChange { None, Add, Remove };
/// One modification planned on the entry as last read. It holds copies of what it needs of
/// the entry: the table may drop or move entries while later objects are looked up.
struct ModifyPlan {
  EntryId id = kRootEntry;
  std::string dn;
  std::string changeStamp;            // the entry's, as planned from
  std::vector<std::string> acl;       // the entry's values as planned from, all of them
  bool hasAclClass = false;           // the entry had the class then
  std::vector<std::string> before;    // the texts planned from; planned's kept indexes
  std::vector<PlannedValue> planned;  // the values after it
  std::vector<JournalChange> edits;   // what the modify sends
  ClassChange classChange = ClassChange::None;
};
/// How the server answered one modify.
struct ModifyAnswer {
  int rc = 0;
  bool asserted = false;      // it carried the assertion on the change stamp
  bool preReadGiven = false;  // preRead holds the entry as it was just before the change
  PreReadState preRead;
  std::string diagnostic;  // the server's own text with a refusal
};
/// One modification started and not yet finished.
struct InFlightModify {
  ModifyTicket ticket = 0;
  std::vector<AclChange> changes;  // the request, planned again when others changed the entry
  ModifyPlan plan;                 // as sent last
  int attempt = 0;                 // plans made before the one sent
  bool done = false;               // ccode is its outcome
  NWDSCCODE ccode = SUCCESSFUL;
  int sendRc = 0;                  // the LDAP code of a send that failed: its answer then
  int messageId = -1;              // the id its answer comes with
  int channel = 0;                 // sent on the store's connection (0) or the second one (1)
  std::uint64_t connection = 0;    // the generation of that connection when it was sent
  bool asserted = false;
  bool preRead = false;
};

}  // namespace larkspur
