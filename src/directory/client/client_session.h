#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "directory/client/change_subjects.h"
#include "directory/client/found_names.h"
#include "directory/client/given_subjects.h"
#include "directory/client/last_request.h"
#include "directory/client/recent_names.h"
#include "directory/nwds.h"
#include "directory/rules/nds_name.h"
#include "directory/rules/tree_store.h"

namespace larkspur {

/// One directory context of the client.
struct ClientContext {
  std::uint32_t flags = 0;  // the DCK_FLAGS value
  std::string nameText;     // the name context as it was set, code page 850, "" for [Root]
  NdsContext name;          // the name context, parsed
  mutable RecentNames recent;  // names read in it lately; cleared whenever it is set
  mutable ChangeSubjects subjects;  // the subject of a change's value read last
  std::vector<StoredAclValue> readRoom;  // the values of the ACL read done last, for the next
  GivenSubjects given;  // the names its ACL reads gave back for their values' subjects
  LastRequest<bool> readAsks;  // the attribute names its ACL read was asked for last, and
                               // whether they ask for the ACL
  mutable FoundNames found;  // the names its search gave back lately; cleared with the store
  mutable std::vector<AclChange> changes;  // room each modification reads its changes into
  // The request those changes were read from, the name context it was read in and the code
  // reading it gave; forgotten whenever the changes are read over.
  struct ChangesRead {
    NdsContext context;
    NWDSCCODE ccode = SUCCESSFUL;
  };
  mutable LastRequest<ChangesRead> changesRead;
};

/// A search or ACL read in progress.
struct ClientIteration {
  NWDSContextHandle context = 0;        // the context that started it
  std::uint32_t operation = 0;          // DSV_SEARCH or DSV_READ
  std::unique_ptr<SearchCursor> found;  // the search's results still to come
  FoundEntry pending;        // a result taken from found; its room serves the next one
  bool hasPending = false;   // pending did not fit a batch and comes first in the next
  std::vector<StoredAclValue> values;   // the read's values
  std::size_t next = 0;                 // first value not yet returned
};

/// Opens the directory store; returns null with a one-line cause on failure.
using StoreOpener = std::function<std::unique_ptr<TreeStore>(std::string* error)>;

/// The loaded client: the store, the workstation's name context, the contexts and iterations.
class ClientSession {
 public:
  ClientSession(StoreOpener opener, std::unique_ptr<TreeStore> store, std::string contextText,
                NdsContext context);
  ~ClientSession();
  ClientSession(const ClientSession&) = delete;
  ClientSession& operator=(const ClientSession&) = delete;

  /// Returns the open store, opening it again after CloseStore; null (cause on standard error)
  /// when that fails.
  TreeStore* Store();
  /// Ends the work on the store (a tree file takes its changes in). Returns 0 or the store's code.
  NWDSCCODE CloseStore();

  /// Makes a context with the workstation's name context.
  NWDSContextHandle AddContext();
  /// Returns the context of a handle, or null when it is not one.
  ClientContext* FindContext(NWDSContextHandle handle);
  /// Drops a context and its iterations. Returns the number of contexts left.
  std::size_t RemoveContext(NWDSContextHandle handle);

  /// Keeps an iteration and returns its handle (never -1).
  std::int32_t AddIteration(ClientIteration iteration);
  /// Returns the iteration of a handle that context started for operation, or null.
  ClientIteration* FindIteration(std::int32_t handle, NWDSContextHandle context,
                                 std::uint32_t operation);
  /// Forgets an iteration.
  void RemoveIteration(std::int32_t handle);

 private:
  StoreOpener opener_;
  std::unique_ptr<TreeStore> store_;
  std::string contextText_;  // the workstation's name context, code page 850
  NdsContext context_;
  std::map<NWDSContextHandle, ClientContext> contexts_;
  std::map<std::int32_t, ClientIteration> iterations_;
  NWDSContextHandle nextContext_ = 1;
  std::int32_t nextIteration_ = 1;
};

/// Loads the client: opens the store with opener (kept to open it again after CloseStore) and
/// takes the workstation's name context (UTF-8). NWCallsInit comes here; tests pass a fake store.
/// Returns 0, or a nonzero code with a one-line cause in error.
NWDSCCODE StartClient(StoreOpener opener, std::string_view contextUtf8, std::string* error);
/// Ends the work on the store and unloads the client, dropping every context and iteration.
void EndClient();
/// Returns the loaded client, or null before StartClient and after EndClient.
ClientSession* LoadedClient();

/// Returns the open store of the loaded client (see ClientSession::Store), or null.
TreeStore* ClientStore();
/// The context of the loaded client found last, which nearly every call names again; null when
/// none is kept. It is dropped whenever a context is made or freed and when the client unloads.
struct FoundContext {
  NWDSContextHandle handle = 0;
  ClientContext* context = nullptr;
};
inline FoundContext& LastFoundContext() {
  static FoundContext last;
  return last;
}
/// FindClientContext for a handle other than the one found last: looks it up and keeps it.
ClientContext* LookUpClientContext(NWDSContextHandle handle);
/// Returns the context of a handle of the loaded client, or null.
inline ClientContext* FindClientContext(NWDSContextHandle handle) {
  const FoundContext& last = LastFoundContext();
  if (last.context != nullptr && last.handle == handle) return last.context;
  return LookUpClientContext(handle);
}
/// Returns the iteration of a handle of the loaded client, or null.
ClientIteration* FindClientIteration(std::int32_t handle, NWDSContextHandle context,
                                     std::uint32_t operation);
/// Returns the handle a batch of results gives back: -1 when done, the iteration then forgotten.
std::int32_t EndClientBatch(std::int32_t handle, bool done);

}  // namespace larkspur
