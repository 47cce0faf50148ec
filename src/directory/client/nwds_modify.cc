#include "directory/nwds.h"

#include <string>
#include <utility>
#include <vector>

#include "directory/client/client_handles.h"
#include "directory/client/client_names.h"
#include "directory/client/client_session.h"
#include "directory/client/ds_buffer.h"
#include "directory/rules/nds_name.h"
#include "directory/rules/tree_compare.h"

namespace larkspur {
namespace {

// Turns the queued changes into ACL changes, in the room changes has; every value belongs to
// the change before it. Returns false when the bytes are no well-formed request; otherwise
// *ccode is 0 or the fault of the first change that is not what was meant.
bool DecodeChanges(const ClientContext& state, const Buf_T& buf, std::vector<AclChange>* changes,
                   NWDSCCODE* ccode) {
  *ccode = SUCCESSFUL;
  std::size_t count = 0;
  RequestReader reader(buf);
  RequestItem item;
  std::uint32_t changeType = 0;
  bool inChange = false;
  bool changeHasValue = true;
  // After a fault the rest is only read, to know that the request is well formed.
  while (reader.Next(&item)) {
    if (*ccode != SUCCESSFUL) continue;
    if (item.kind == RequestItem::Kind::Change) {
      // A change with no value would change nothing; the request is not what was meant.
      if (!changeHasValue) {
        *ccode = ERR_BAD_VERB;
        continue;
      }
      changeType = item.first;
      inChange = true;
      changeHasValue = false;
      if (!EqualsNoCase(item.text, "ACL")) *ccode = ERR_NO_SUCH_ATTRIBUTE;
      continue;
    }
    if (item.kind != RequestItem::Kind::Value || !inChange) {
      *ccode = ERR_BAD_VERB;
      continue;
    }
    changeHasValue = true;
    if (count == changes->size()) changes->emplace_back();
    AclChange& acl = (*changes)[count++];
    acl.kind = changeType == DS_ADD_VALUE ? AclChange::Kind::Add : AclChange::Kind::Remove;
    acl.value.protectedAttrName = item.text;
    acl.value.privileges = item.second;
    *ccode = ReadChangeSubject(state, item.subject, &acl.value.subject, &acl.value.specialSubject);
  }
  changes->resize(count);
  if (reader.Faulty()) return false;
  if (*ccode == SUCCESSFUL && !changeHasValue) *ccode = ERR_BAD_VERB;
  return true;
}

// Reads the request and starts the modification in the store: a fault found before the
// store is the outcome kept for the wait.
SentModify SendRequest(ClientContext* state, NWDSContextHandle context, const char* objectName,
                       Buf_T* changes) {
  const auto settled = [context](NWDSCCODE ccode) { return SentModify{context, ccode, false, 0}; };
  if (changes->operation != DSV_MODIFY_ENTRY) return settled(ERR_BAD_VERB);
  std::vector<AclChange>& aclChanges = state->changes;
  NWDSCCODE decoded = SUCCESSFUL;
  // The same request as the one before (the same change for the next object) is not read again.
  const std::uint8_t* bytes = changes->bytes.data();
  auto& read = state->changesRead;
  const ClientContext::ChangesRead* held =
      changes->content == BufContent::Request ? read.Find(bytes, changes->length) : nullptr;
  if (held != nullptr && held->context == state->name) {
    decoded = held->ccode;
  } else {
    read.Forget();
    if (!DecodeChanges(*state, *changes, &aclChanges, &decoded)) return settled(ERR_BAD_VERB);
    read.Keep(bytes, changes->length, {state->name, decoded});
  }
  EntryId id = kRootEntry;
  const NWDSCCODE ccode = LookUpClientName(*state, objectName, &id);
  if (ccode != SUCCESSFUL) return settled(ccode);
  if (decoded != SUCCESSFUL) return settled(decoded);
  if (aclChanges.empty()) return settled(SUCCESSFUL);
  return SentModify{context, SUCCESSFUL, true, ClientStore()->StartModify(id, aclChanges)};
}

}  // namespace

NWDSCCODE NWDSModifyObject(NWDSContextHandle context, const char* objectName,
                           std::int32_t* /*iterationHandle*/, std::uint8_t more, Buf_T* changes) {
  ClientContext* state = FindClientContext(context);
  if (state == nullptr) return ERR_BAD_CONTEXT;
  if (objectName == nullptr || changes == nullptr) return ERR_NULL_POINTER;
  if (!IsLiveBuffer(changes)) return ERR_INVALID_HANDLE;
  // Every change of one modification comes in one buffer, so that it is all or none.
  if (more != 0) return ERR_BAD_VERB;
  // Sent and waited for at once: no handle is needed to name it.
  return LoadedClient()->FinishSent(SendRequest(state, context, objectName, changes));
}

NWDSCCODE NWDSSendModifyObject(NWDSContextHandle context, const char* objectName, Buf_T* changes,
                               std::int32_t* requestHandle) {
  ClientContext* state = FindClientContext(context);
  if (state == nullptr) return ERR_BAD_CONTEXT;
  if (objectName == nullptr || changes == nullptr || requestHandle == nullptr) {
    return ERR_NULL_POINTER;
  }
  if (!IsLiveBuffer(changes)) return ERR_INVALID_HANDLE;
  *requestHandle = LoadedClient()->AddSentModify(SendRequest(state, context, objectName, changes));
  return SUCCESSFUL;
}

NWDSCCODE NWDSWaitModifyObject(NWDSContextHandle context, std::int32_t requestHandle) {
  ClientSession* session = LoadedClient();
  if (session == nullptr || session->FindContext(context) == nullptr) return ERR_BAD_CONTEXT;
  NWDSCCODE ccode = SUCCESSFUL;
  if (!session->TakeSentModify(requestHandle, context, &ccode)) return ERR_INVALID_HANDLE;
  return ccode;
}

}  // namespace larkspur
