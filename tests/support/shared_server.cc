/*
 * Keeps one lazily started server per kind for the whole process and hands the same pointer to
 * each caller. The other functions open an LDAP store on such a server and read from the
 * environment whether the tests run on one.
 */
#include "support/shared_server.h"

#include <cstdlib>
#include <string_view>

#include "directory/server/ldap_store.h"

namespace larkspur::testing {

namespace {

// The shared server of one kind: started on first use, kept until the process ends (the
// script's watchdog stops it then).
template <ServerKind kKind>
PrivateServer* SharedOf(std::string* error) {
  static PrivateServer* server = nullptr;
  static std::string startError;
  static bool tried = false;
  // Set before the start is attempted, so a failed start is not repeated: later calls return null
  // with the first call's error text.
  if (!tried) {
    tried = true;
    static PrivateServer shared(kKind);
    if (shared.Start(ServerOptions{}, &startError)) server = &shared;
  }
  if (server == nullptr) *error = startError;
  return server;
}

}  // namespace

// Each kind instantiates the template separately and so has its own statics; a failure of one
// leaves the other startable.
PrivateServer* SharedServer(ServerKind kind, std::string* error) {
  return kind == ServerKind::Slapd ? SharedOf<ServerKind::Slapd>(error)
                                   : SharedOf<ServerKind::Ds389>(error);
}

PrivateServer* SharedServer(std::string* error) { return SharedServer(TestServerKind(), error); }

std::unique_ptr<TreeStore> OpenServerStore(const PrivateServer& server, std::string* error) {
  LdapSettings settings;
  settings.url = server.LdapiUrl();
  settings.aclAttribute = "ACL";
  return OpenLdapStore(settings, error);
}

bool RunsOnServer() {
  const char* store = std::getenv("LARKSPUR_E2E_STORE");
  return store != nullptr && std::string_view(store) == "server";
}

}  // namespace larkspur::testing
