#pragma once

#include <cstdint>

#include "directory/nwds.h"
#include "engine/acl_value_storage.h"
#include "engine/directory_buffer.h"
#include "engine/flow.h"
#include "engine/modify_window.h"
#include "engine/rights_letters.h"

namespace larkspur {

/// Room in a directory name: MAX_DN_CHARS characters and the terminator.
inline constexpr int kDirNameSize = MAX_DN_CHARS + 1;
/// Room in the work copy of the target's canonical name.
inline constexpr int kWorkNameSize = 260;

/// The state of one call of ModifyObject, shared by its stages.
struct ModifyCall {
  // The arguments of the call.
  const char* attributeName = nullptr;    // the attribute ("[Entry Rights]" under -o)
  RightsMask aclRights = 0;               // privileges to grant
  const char* rightsList = nullptr;       // the rights letters, for messages
  const char* objectName = nullptr;       // the target as typed, for messages
  const char* objectCanonName = nullptr;  // the target's canonical typed name
  char* trusteeCanonName = nullptr;  // the trustee's canonical name, or "*"; the grant adds a '.'

  NWDSCCODE ccode = 0;             // the most recent directory completion code
  std::int16_t storageFailed = 0;  // no storage could be had for an ACL value: the run failed
  std::int16_t changeFailed = 0;   // the directory refused a change for a failure: the run failed
  bool commaHinted = false;        // the hints on names in LDAP's comma form were written

  // Name analysis.
  std::int16_t is_country = 0;           // the target is a country: the filter uses C alone
  char oName[kWorkNameSize] = {};        // the object part, then each object found
  char baseContext[kWorkNameSize] = {};  // the container, then the empty search base
  char contextName[kDirNameSize] = {};   // the name context as the client reports it

  // Buffers, in the order the exit path releases them.
  DirectoryBuffer filterBuf;   // the encoded search filter
  DirectoryBuffer outBuf;      // one chunk of the ACL read
  DirectoryBuffer Buf2;        // one batch of search results
  DirectoryBuffer ChangeBuf;   // the changes of one object
  DirectoryBuffer ChangeBuf2;  // the attribute list of the ACL read

  std::int32_t searchHandle = -1;     // the search's iteration, -1 when none is pending
  std::int32_t iterationHandle = -1;  // the ACL read's iteration, -1 when none is pending
  std::uint32_t objectCount = 0;      // objects in the current batch
  std::int32_t TotalObjectCount = 0;  // objects of every batch so far

  // The object's rights work.
  std::int16_t match_found = 0;    // a value of the trustee for the attribute was found
  AclValueStorage matchedStorage;  // holds the matched value that OldACLRec points into
  AclValue OldACLRec = {};         // the matched value, as read

  // The modifications on their way to the directory, and the lines that wait for their answers.
  ModifyWindow window;
};

/// Before a line outside the objects' own (a failure, a search's answer, the walk's end): the
/// lines of the changes in flight are shown first, once their answers are in. False after ESC at
/// one of them; the line is then left out, as the walk would have stopped before reaching it.
inline bool OutputSettled(ModifyCall& call) { return call.window.Drain(call) == Flow::Next; }

}  // namespace larkspur
