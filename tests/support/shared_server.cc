#include "support/shared_server.h"

#include <cstdlib>
#include <string_view>

#include "directory/server/ldap_store.h"

namespace larkspur::testing {

SlapdServer* SharedServer(std::string* error) {
  static SlapdServer* server = nullptr;
  static std::string startError;
  static bool tried = false;
  if (!tried) {
    tried = true;
    // Kept until the process ends; the script's watchdog stops the server then.
    static SlapdServer shared;
    if (shared.Start(SlapdOptions{}, &startError)) server = &shared;
  }
  if (server == nullptr) *error = startError;
  return server;
}

std::unique_ptr<TreeStore> OpenServerStore(const SlapdServer& server, std::string* error) {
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
