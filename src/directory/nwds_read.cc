#include "directory/nwds.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "directory/client_names.h"
#include "directory/client_session.h"
#include "directory/ds_buffer.h"
#include "directory/tree_compare.h"

namespace larkspur {
namespace {

constexpr std::string_view kAclAttribute = "ACL";

// True when the read asks for the ACL, the one attribute the directory serves.
NWDSCCODE WantsAcl(std::uint8_t allAttrs, Buf_T* attrNames, bool* wanted) {
  *wanted = allAttrs != 0;
  if (*wanted || attrNames == nullptr) return SUCCESSFUL;
  if (!IsLiveBuffer(attrNames)) return ERR_INVALID_HANDLE;
  if (attrNames->operation != DSV_READ) return ERR_BAD_VERB;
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
  *wanted = acl;
  return SUCCESSFUL;
}

bool SameSpelling(const DirName& a, const DirName& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].value != b[i].value || a[i].type != b[i].type) return false;
  }
  return true;
}

// The subjects of the values one read call gives back, as they are given back.
class GivenSubjects {
 public:
  explicit GivenSubjects(const ClientContext& context) : context_(context) {}
  // The values of one trustee often stand together: its name is worked out once for them.
  std::string_view Of(const StoredAclValue& value) {
    if (!value.specialSubject.empty()) return value.specialSubject;
    if (last_ == nullptr || !SameSpelling(*last_, value.subject)) {
      GiveBackName(context_, value.subject, &given_);
      last_ = &value.subject;
    }
    return given_;
  }

 private:
  const ClientContext& context_;
  const DirName* last_ = nullptr;  // the subject given_ names, among the read's values
  std::string given_;
};

NWDSCCODE StartRead(NWDSContextHandle context, ClientContext& state, const char* object,
                    std::uint8_t allAttrs, Buf_T* attrNames, std::int32_t* handle) {
  bool wanted = false;
  NWDSCCODE ccode = WantsAcl(allAttrs, attrNames, &wanted);
  if (ccode != SUCCESSFUL) return ccode;
  EntryId id = kRootEntry;
  ccode = LookUpClientName(state, object, &id);
  if (ccode != SUCCESSFUL) return ccode;
  if (!wanted) return ERR_NO_SUCH_ATTRIBUTE;
  ClientIteration iteration;
  iteration.context = context;
  iteration.operation = DSV_READ;
  // The values of the read before give their room: the store writes over them.
  iteration.values = std::move(state.readRoom);
  ccode = ClientStore()->ReadAcl(id, &iteration.values);
  if (ccode != SUCCESSFUL) return ccode;
  if (iteration.values.empty()) return ERR_NO_SUCH_ATTRIBUTE;
  *handle = LoadedClient()->AddIteration(std::move(iteration));
  return SUCCESSFUL;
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

  std::int32_t handle = *iterationHandle;
  if (handle == -1) {
    NWDSCCODE ccode = StartRead(context, *state, object, allAttrs, attrNames, &handle);
    if (ccode != SUCCESSFUL) return ccode;
  }
  ClientIteration* iteration = FindClientIteration(handle, context, DSV_READ);
  if (iteration == nullptr) return ERR_INVALID_ITERATION;

  StartResult(objectInfo, DSV_READ);
  std::size_t first = iteration->next;
  if (AppendAttribute(objectInfo, kAclAttribute, SYN_OBJECT_ACL)) {
    GivenSubjects subjects(*state);
    while (iteration->next < iteration->values.size()) {
      const StoredAclValue& value = iteration->values[iteration->next];
      if (!AppendAclValue(objectInfo, value.privileges, value.protectedAttrName,
                          subjects.Of(value))) {
        break;
      }
      ++iteration->next;
    }
  }
  if (iteration->next == first) {
    // Not even one value fits: the buffer is too small for it, and the read cannot go on.
    StartResult(objectInfo, DSV_READ);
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
