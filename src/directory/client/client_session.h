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

#include "directory/client/last_request.h"
#include "directory/client/name_cache.h"
#include "directory/nwds.h"
#include "directory/rules/nds_name.h"
#include "directory/rules/tree_store.h"

namespace larkspur {

/// One directory context of the client.
struct ClientContext {
  std::uint32_t flags = 0;  // the DCK_FLAGS value
  std::string nameText;     // the name context as it was set, code page 850, "" for [Root]
  NdsContext name;          // the name context, parsed
  mutable NameCache names;  // the names its calls worked out; see ContextNames
  std::vector<StoredAclValue> readRoom;  // the values of the ACL read done last, for the next
  mutable DirName meantRoom;  // room for the full name a name given back means
  // Room for reading a name the context is given, name after name.
  struct NameRoom {
    NdsName name;
    DirName full;
    std::string special;
    std::string utf8;
    std::string text;
  };
  mutable NameRoom nameRoom;
  LastRequest<bool> readAsks;  // the attribute names its ACL read was asked for last, and
                               // whether they ask for the ACL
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

/// A modification sent: its outcome, or the store's ticket while it is on its way there.
struct SentModify {
  NWDSContextHandle context = 0;  // the context that sent it
  NWDSCCODE ccode = SUCCESSFUL;   // the outcome, once it is known
  bool inStore = false;           // the store has it on its way: ticket names it
  ModifyTicket ticket = 0;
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
  /// Returns the open store without opening one; null after CloseStore.
  TreeStore* OpenStore() const { return store_.get(); }
  /// Counts the stores opened so far: tells the open store from one opened before it.
  std::uint64_t StoresOpened() const { return storesOpened_; }

  /// Makes a context with the workstation's name context.
  NWDSContextHandle AddContext();
  /// Returns the context of a handle, or null when it is not one. Nearly every call names the
  /// context the call before named, so that one is at hand.
  ClientContext* FindContext(NWDSContextHandle handle) {
    if (lastContext_ != nullptr && lastHandle_ == handle) return lastContext_;
    return LookUpContext(handle);
  }
  /// Drops a context and its iterations. Returns the number of contexts left.
  std::size_t RemoveContext(NWDSContextHandle handle);

  /// Keeps an iteration and returns its handle (never -1).
  std::int32_t AddIteration(ClientIteration iteration);
  /// Returns the iteration of a handle that context started for operation, or null.
  ClientIteration* FindIteration(std::int32_t handle, NWDSContextHandle context,
                                 std::uint32_t operation);
  /// Forgets an iteration.
  void RemoveIteration(std::int32_t handle);

  /// Keeps a modification sent and returns its handle (never -1).
  std::int32_t AddSentModify(const SentModify& sent);
  /// Takes the outcome of a modification sent in context (finishing it in the store, and those
  /// sent before it) and forgets it; false when handle names none.
  bool TakeSentModify(std::int32_t handle, NWDSContextHandle context, NWDSCCODE* ccode);
  /// Returns the outcome of a modification sent, finishing it in the open store.
  NWDSCCODE FinishSent(const SentModify& sent);

 private:
  ClientContext* LookUpContext(NWDSContextHandle handle);

  StoreOpener opener_;
  std::unique_ptr<TreeStore> store_;
  std::uint64_t storesOpened_ = 1;  // the store the session was made with is the first
  std::string contextText_;  // the workstation's name context, code page 850
  NdsContext context_;
  std::map<NWDSContextHandle, ClientContext> contexts_;
  std::map<std::int32_t, ClientIteration> iterations_;
  NWDSContextHandle nextContext_ = 1;
  // The context found last (null when none is): dropped whenever a context is made or freed.
  NWDSContextHandle lastHandle_ = 0;
  ClientContext* lastContext_ = nullptr;
  std::int32_t nextIteration_ = 1;
  /// Finishes in the store the modifications sent that are still on their way there (all, or
  /// those of one context), keeping their outcomes; those of the context are then forgotten.
  void FinishSentInStore(const NWDSContextHandle* only);

  // The modifications sent and not yet waited for, by handle.
  std::map<std::int32_t, SentModify> sent_;
  std::int32_t nextSent_ = 1;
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
/// Returns the context of a handle of the loaded client, or null.
inline ClientContext* FindClientContext(NWDSContextHandle handle) {
  ClientSession* session = LoadedClient();
  return session == nullptr ? nullptr : session->FindContext(handle);
}
/// Returns the names a context worked out, once they stand on what the context's names stand on
/// now: the loaded client's open store (none is opened here) and the version of its names, the
/// context's name and flags. Every use of a context's NameCache comes through here.
NameCache& ContextNames(const ClientContext& context);
/// Returns the iteration of a handle of the loaded client, or null.
ClientIteration* FindClientIteration(std::int32_t handle, NWDSContextHandle context,
                                     std::uint32_t operation);
/// Returns the handle a batch of results gives back: -1 when done, the iteration then forgotten.
std::int32_t EndClientBatch(std::int32_t handle, bool done);

}  // namespace larkspur
