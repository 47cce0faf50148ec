#include "directory/nwds.h"

#include <string>
#include <utility>
#include <vector>

#include "directory/client_names.h"
#include "directory/client_session.h"
#include "directory/ds_buffer.h"
#include "directory/nds_name.h"
#include "directory/tree_compare.h"

namespace larkspur {
namespace {

// Turns the queued changes into ACL changes; every value belongs to the change before it.
NWDSCCODE DecodeChanges(const ClientContext& state, const std::vector<RequestItem>& items,
                        std::vector<AclChange>* changes) {
  const RequestItem* change = nullptr;
  bool changeHasValue = true;
  for (const RequestItem& item : items) {
    if (item.kind == RequestItem::Kind::Change) {
      // A change with no value would change nothing; the request is not what was meant.
      if (!changeHasValue) return ERR_BAD_VERB;
      change = &item;
      changeHasValue = false;
      if (!EqualsNoCase(item.text, "ACL")) return ERR_NO_SUCH_ATTRIBUTE;
      continue;
    }
    if (item.kind != RequestItem::Kind::Value || change == nullptr) return ERR_BAD_VERB;
    changeHasValue = true;
    AclChange acl;
    acl.kind = change->first == DS_ADD_VALUE ? AclChange::Kind::Add : AclChange::Kind::Remove;
    acl.value.protectedAttrName = item.text;
    acl.value.privileges = item.second;
    const NWDSCCODE ccode = state.subjects.Read(item.subject, state.name, &acl.value.subject,
                                                &acl.value.specialSubject);
    if (ccode != SUCCESSFUL) return ccode;
    changes->push_back(std::move(acl));
  }
  return changeHasValue ? SUCCESSFUL : ERR_BAD_VERB;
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
  std::vector<RequestItem> items;
  if (changes->operation != DSV_MODIFY_ENTRY || !ReadRequestItems(*changes, &items)) {
    return ERR_BAD_VERB;
  }
  EntryId id = kRootEntry;
  NWDSCCODE ccode = LookUpClientName(*state, objectName, &id);
  if (ccode != SUCCESSFUL) return ccode;
  std::vector<AclChange> aclChanges;
  ccode = DecodeChanges(*state, items, &aclChanges);
  if (ccode != SUCCESSFUL) return ccode;
  if (aclChanges.empty()) return SUCCESSFUL;
  return ClientStore()->Modify(id, aclChanges);
}

}  // namespace larkspur
