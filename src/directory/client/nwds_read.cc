#include "directory/nwds.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "directory/client/client_handles.h"
#include "directory/client/client_names.h"
#include "directory/client/client_session.h"
#include "directory/client/ds_buffer.h"
#include "directory/rules/tree_compare.h"

namespace larkspur {
namespace {

constexpr std::string_view kAclAttribute = "ACL";

// True when the read asks for the ACL, the one attribute the directory serves.
NWDSCCODE WantsAcl(ClientContext& state, std::uint8_t allAttrs, Buf_T* attrNames, bool* wanted) {
  *wanted = allAttrs != 0;
  if (*wanted || attrNames == nullptr) return SUCCESSFUL;
  if (!IsLiveBuffer(attrNames)) return ERR_INVALID_HANDLE;
  if (attrNames->operation != DSV_READ) return ERR_BAD_VERB;
  // The same names as the read before (the same request for the next object) are not read again.
  const std::uint8_t* bytes = attrNames->bytes.data();
  const bool* asked = attrNames->content == BufContent::Request
                          ? state.readAsks.Find(bytes, attrNames->length)
                          : nullptr;
  if (asked != nullptr) {
    *wanted = *asked;
    return SUCCESSFUL;
  }
  // Every item is read, so that a request that is not well formed is refused whatever it asks.
  RequestReader reader(*attrNames);
  RequestItem item;
  bool acl = false;
  while (reader.Next(&item)) {
    if (item.kind == RequestItem::Kind::AttrName && EqualsNoCase(item.text, kAclAttribute)) {
      acl = true;
    }
  }
  if (reader.Faulty()) return ERR_BAD_VERB;
  state.readAsks.Keep(bytes, attrNames->length, acl);
  *wanted = acl;
  return SUCCESSFUL;
}

// Reads the ACL of object into the context's room for the values of a read.
NWDSCCODE StartRead(ClientContext& state, const char* object, std::uint8_t allAttrs,
                    Buf_T* attrNames) {
  bool wanted = false;
  NWDSCCODE ccode = WantsAcl(state, allAttrs, attrNames, &wanted);
  if (ccode != SUCCESSFUL) return ccode;
  EntryId id = kRootEntry;
  ccode = LookUpClientName(state, object, &id);
  if (ccode != SUCCESSFUL) return ccode;
  if (!wanted) return ERR_NO_SUCH_ATTRIBUTE;
  // The values of the read before give their room: the store writes over them.
  ccode = ClientStore()->ReadAcl(id, &state.readRoom);
  if (ccode != SUCCESSFUL) return ccode;
  if (state.readRoom.empty()) return ERR_NO_SUCH_ATTRIBUTE;
  return SUCCESSFUL;
}

// Writes the values from first on that fit into a new result in objectInfo. Returns the first
// value not written.
std::size_t WriteValues(ClientContext& state, const std::vector<StoredAclValue>& values,
                        std::size_t first, Buf_T* objectInfo) {
  StartResult(objectInfo, DSV_READ);
  std::size_t next = first;
  if (AppendAttribute(objectInfo, kAclAttribute, SYN_OBJECT_ACL)) {
    // The values of one trustee often stand together: a subject named as the one before is
    // given back as it was (the view stays valid while no other name is given back).
    const DirName* last = nullptr;
    std::string_view lastText;
    for (; next < values.size(); ++next) {
      const StoredAclValue& value = values[next];
      std::string_view subject = value.specialSubject;
      if (subject.empty()) {
        if (last == nullptr || *last != value.subject) {
          GiveBackSubjectName(state, value, &lastText);
          last = &value.subject;
        }
        subject = lastText;
      }
      if (!AppendAclValue(objectInfo, value.privileges, value.protectedAttrName, subject)) break;
    }
  }
  // Not even one value fits: the buffer is too small for it, and the read cannot go on.
  if (next == first) StartResult(objectInfo, DSV_READ);
  return next;
}

}  // namespace

NWDSCCODE NWDSRead(NWDSContextHandle context, const char* object, std::uint32_t infoType,
                   std::uint8_t allAttrs, Buf_T* attrNames, std::int32_t* iterationHandle,
                   Buf_T* objectInfo) {
  ClientContext* state = FindClientContext(context);
  if (state == nullptr) return ERR_BAD_CONTEXT;
  if (object == nullptr || iterationHandle == nullptr || objectInfo == nullptr) {
    return ERR_NULL_POINTER;
  }
  if (!IsLiveBuffer(objectInfo)) return ERR_INVALID_HANDLE;
  // Values are all a read returns.
  if (infoType != DS_ATTRIBUTE_VALUES) return ERR_BAD_VERB;
  if (ClientStore() == nullptr) return ERR_CLIENT_NOT_LOADED;

  const std::int32_t handle = *iterationHandle;
  if (handle == -1) {
    const NWDSCCODE ccode = StartRead(*state, object, allAttrs, attrNames);
    if (ccode != SUCCESSFUL) return ccode;
    // A read whose values all fit in the buffer ends in this call and keeps no iteration.
    const std::size_t next = WriteValues(*state, state->readRoom, 0, objectInfo);
    if (next == 0) return ERR_BUFFER_FULL;
    if (next == state->readRoom.size()) return SUCCESSFUL;
    ClientIteration iteration;
    iteration.context = context;
    iteration.operation = DSV_READ;
    iteration.values = std::move(state->readRoom);
    iteration.next = next;
    *iterationHandle = LoadedClient()->AddIteration(std::move(iteration));
    return SUCCESSFUL;
  }
  ClientIteration* iteration = FindClientIteration(handle, context, DSV_READ);
  if (iteration == nullptr) return ERR_INVALID_ITERATION;
  const std::size_t first = iteration->next;
  iteration->next = WriteValues(*state, iteration->values, first, objectInfo);
  if (iteration->next == first) {
    state->readRoom = std::move(iteration->values);
    *iterationHandle = EndClientBatch(handle, true);
    return ERR_BUFFER_FULL;
  }
  const bool done = iteration->next == iteration->values.size();
  if (done) state->readRoom = std::move(iteration->values);
  *iterationHandle = EndClientBatch(handle, done);
  return SUCCESSFUL;
}

NWDSCCODE NWDSReadObjectInfo(NWDSContextHandle context, const char* object,
                             char* distinguishedName, Object_Info_T* objectInfo) {
  ClientContext* state = FindClientContext(context);
  if (state == nullptr) return ERR_BAD_CONTEXT;
  if (object == nullptr || objectInfo == nullptr) return ERR_NULL_POINTER;
  EntryId id = kRootEntry;
  NWDSCCODE ccode = LookUpClientName(*state, object, &id);
  if (ccode != SUCCESSFUL) return ccode;
  TreeStore* store = ClientStore();
  std::string classUtf8;
  ccode = store->BaseClassOf(id, &classUtf8);
  if (ccode != SUCCESSFUL) return ccode;
  std::string baseClass;
  if (!Utf8ToClientText(classUtf8, &baseClass)) return ERR_INVALID_NAME;
  if (distinguishedName != nullptr) {
    DirName name;
    ccode = store->NameOf(id, &name);
    if (ccode != SUCCESSFUL) return ccode;
    ccode = CopyClientName(ReturnedName(*state, name), distinguishedName);
    if (ccode != SUCCESSFUL) return ccode;
  }
  // The tree keeps no flags, counts or times of its objects.
  *objectInfo = Object_Info_T{};
  // A class name longer than the room is cut to it.
  const std::size_t length = std::min(baseClass.size(), sizeof objectInfo->baseClass - 1);
  std::memcpy(objectInfo->baseClass, baseClass.data(), length);
  objectInfo->baseClass[length] = '\0';
  return SUCCESSFUL;
}

}  // namespace larkspur
