#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "directory/nds_name.h"
#include "directory/nwds.h"
#include "directory/tree_store.h"

namespace larkspur {

/// One directory context of the client.
struct ClientContext {
  std::uint32_t flags = 0;  // the DCK_FLAGS value
  std::string nameText;     // the name context as it was set, code page 850, "" for [Root]
  NdsContext name;          // the name context, parsed
};

/// A search or ACL read in progress; it serves the results as they were at its first call.
struct ClientIteration {
  NWDSContextHandle context = 0;       // the context that started it
  std::uint32_t operation = 0;         // DSV_SEARCH or DSV_READ
  std::vector<EntryId> entries;        // the search's results
  std::vector<StoredAclValue> values;  // the read's values
  std::size_t next = 0;                // first result not yet returned
};

/// Opens the directory store; returns null with a one-line cause on failure.
using StoreOpener = std::function<std::unique_ptr<TreeStore>(std::string* error)>;

/// Loads the client: opens the store with opener (kept to open it again after a fold) and takes
/// the workstation's name context (UTF-8). NWCallsInit comes here; tests pass a fake store.
/// Returns 0, or a nonzero code with a one-line cause in error.
NWDSCCODE StartClient(StoreOpener opener, std::string_view contextUtf8, std::string* error);
/// Folds the store and unloads the client, dropping every context and iteration.
void EndClient();
/// Returns true between a successful StartClient and EndClient.
bool IsClientLoaded();
/// Returns the open store, opening it again after a fold; null (cause on stderr) when it fails.
TreeStore* ClientStore();
/// Folds the store into the tree file and closes it. Returns 0 or the store's code.
NWDSCCODE FoldClientStore();

/// Makes a context with the workstation's name context. Returns 0 when the client is not loaded.
NWDSContextHandle AddClientContext();
/// Returns the context of a handle, or null when it is not one.
ClientContext* FindClientContext(NWDSContextHandle handle);
/// Drops a context and its iterations. Returns the number of contexts left.
std::size_t RemoveClientContext(NWDSContextHandle handle);

/// Keeps an iteration and returns its handle (never -1).
std::int32_t AddClientIteration(ClientIteration iteration);
/// Returns the iteration of a handle that context started for operation, or null when it is none.
ClientIteration* FindClientIteration(std::int32_t handle, NWDSContextHandle context,
                                     std::uint32_t operation);
/// Forgets an iteration.
void RemoveClientIteration(std::int32_t handle);
/// Returns the handle a batch of results gives back: -1 when done, the iteration then forgotten.
std::int32_t EndClientBatch(std::int32_t handle, bool done);

}  // namespace larkspur
