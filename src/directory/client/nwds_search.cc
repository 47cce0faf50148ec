#include "directory/nwds.h"

#include <string>
#include <utility>
#include <vector>

#include "directory/client/client_handles.h"
#include "directory/client/client_names.h"
#include "directory/client/client_session.h"
#include "directory/client/ds_buffer.h"
#include "directory/client/name_too_long.h"
#include "directory/client/nwds_filter.h"

namespace larkspur {
namespace {

NWDSCCODE StartSearch(NWDSContextHandle context, const ClientContext& state,
                      const char* baseObjectName, int scope, Buf_T* filter, std::int32_t* handle) {
  if (scope < DS_SEARCH_ENTRY || scope > DS_SEARCH_SUBTREE) return ERR_BAD_VERB;
  std::vector<ValueMatch> matches;
  if (filter != nullptr) {
    if (!IsLiveBuffer(filter)) return ERR_INVALID_HANDLE;
    std::vector<RequestItem> tokens;
    if (filter->operation != DSV_SEARCH_FILTER || !ReadRequestItems(*filter, &tokens)) {
      return ERR_BAD_VERB;
    }
    NWDSCCODE ccode = DecodeFilter(tokens, &matches);
    if (ccode != SUCCESSFUL) return ccode;
  }
  EntryId base = kRootEntry;
  NWDSCCODE ccode = LookUpClientName(state, baseObjectName, &base);
  if (ccode != SUCCESSFUL) return ccode;
  ClientIteration iteration;
  iteration.context = context;
  iteration.operation = DSV_SEARCH;
  ccode = ClientStore()->Search(base, static_cast<SearchScope>(scope), matches, &iteration.found);
  if (ccode != SUCCESSFUL) return ccode;
  *handle = LoadedClient()->AddIteration(std::move(iteration));
  return SUCCESSFUL;
}

}  // namespace

NWDSCCODE NWDSSearch(NWDSContextHandle context, const char* baseObjectName, int scope,
                     std::uint8_t /*searchAliases*/, Buf_T* filter, std::uint32_t /*infoType*/,
                     std::uint8_t allAttrs, Buf_T* attrNames, std::int32_t* iterationHandle,
                     std::int32_t /*countObjectsToSearch*/, std::int32_t* countObjectsSearched,
                     Buf_T* objectInfo) {
  ClientContext* state = FindClientContext(context);
  if (state == nullptr) return ERR_BAD_CONTEXT;
  if (baseObjectName == nullptr || iterationHandle == nullptr || objectInfo == nullptr) {
    return ERR_NULL_POINTER;
  }
  if (!IsLiveBuffer(objectInfo)) return ERR_INVALID_HANDLE;
  // Results carry names and base classes only; asking for attributes is not supported.
  if (allAttrs != 0 || attrNames != nullptr) return ERR_BAD_VERB;
  if (ClientStore() == nullptr) return ERR_CLIENT_NOT_LOADED;

  std::int32_t handle = *iterationHandle;
  if (handle == -1) {
    NWDSCCODE ccode = StartSearch(context, *state, baseObjectName, scope, filter, &handle);
    if (ccode != SUCCESSFUL) return ccode;
  }
  ClientIteration* iteration = FindClientIteration(handle, context, DSV_SEARCH);
  if (iteration == nullptr) return ERR_INVALID_ITERATION;

  StartResult(objectInfo, DSV_SEARCH);
  NameCache& names = ContextNames(*state);
  names.StartBatch();
  std::int32_t count = 0;
  bool done = false;
  FoundEntry& entry = iteration->pending;
  for (;;) {
    if (!iteration->hasPending) {
      const NWDSCCODE ccode = iteration->found->Next(&entry, &done);
      if (ccode != SUCCESSFUL) {
        // The directory failed in the middle: the search cannot go on.
        StartResult(objectInfo, DSV_SEARCH);
        *iterationHandle = EndClientBatch(handle, true);
        return ccode;
      }
      if (done) break;
      iteration->hasPending = true;
    }
    std::string_view name;
    const bool found = GiveBackFoundName(*state, entry, &name);
    // An entry that does not fit comes first in the next batch.
    if (!AppendObject(objectInfo, name, entry.baseClass)) break;
    if (found) names.KeepFound(name, entry.id);
    iteration->hasPending = false;
    ++count;
  }
  if (count == 0 && !done) {
    // Not even one object fits. One whose name is too long for the client to give back goes in
    // alone as a record that says so when it is read; for any other the buffer is too small,
    // and the search cannot go on.
    std::string_view name;
    GiveBackFoundName(*state, entry, &name);
    if (!AppendLongNamedObject(objectInfo, entry, name)) {
      StartResult(objectInfo, DSV_SEARCH);
      *iterationHandle = EndClientBatch(handle, true);
      return ERR_BUFFER_FULL;
    }
    iteration->hasPending = false;
    count = 1;
  }
  if (countObjectsSearched != nullptr) *countObjectsSearched = count;
  *iterationHandle = EndClientBatch(handle, done);
  return SUCCESSFUL;
}

NWDSCCODE NWDSCloseIteration(NWDSContextHandle context, std::int32_t iterationHandle,
                             std::uint32_t operation) {
  if (FindClientContext(context) == nullptr) return ERR_BAD_CONTEXT;
  if (FindClientIteration(iterationHandle, context, operation) == nullptr) {
    return ERR_INVALID_ITERATION;
  }
  LoadedClient()->RemoveIteration(iterationHandle);
  return SUCCESSFUL;
}

}  // namespace larkspur
