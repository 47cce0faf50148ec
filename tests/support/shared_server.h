#pragma once

#include <memory>
#include <string>

#include "directory/rules/tree_store.h"
#include "support/private_server.h"

namespace larkspur::testing {

/// The private directory server of the kind of this test process, started on first use with
/// the test trees' suffixes and stopped when the process ends; null with the cause when it
/// cannot start. One of each kind at most.
PrivateServer* SharedServer(ServerKind kind, std::string* error);
/// The shared server of the kind the end-to-end suite's server pass runs on (TestServerKind).
PrivateServer* SharedServer(std::string* error);

/// Opens a store on a server over its socket, bound as its manager (SASL EXTERNAL), whatever
/// the test process's own settings say. Null with the cause on failure.
std::unique_ptr<TreeStore> OpenServerStore(const PrivateServer& server, std::string* error);

/// True when the end-to-end runs of this process work on the private server instead of a tree
/// file (LARKSPUR_E2E_STORE=server, which the test command sets for the second run).
bool RunsOnServer();

}  // namespace larkspur::testing
