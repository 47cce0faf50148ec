/*
 * Routes a directory setting by its URL scheme: an LDAP URL is checked, completed with settings
 * from the environment and opened as a server, while everything else goes to the LDIF store.
 */
#include "directory/store_choice.h"

#include "directory/file/ldif_store.h"

#include "directory/rules/tree_compare.h"
#include "directory/server/ldap_connection.h"
#include "directory/server/ldap_store.h"

namespace larkspur {

bool IsLdapUrl(std::string_view setting) {
  const std::size_t colon = setting.find("://");
  if (colon == std::string_view::npos) return false;
  const std::string_view scheme = setting.substr(0, colon);
  return EqualsNoCase(scheme, "ldap") || EqualsNoCase(scheme, "ldaps") ||
         EqualsNoCase(scheme, "ldapi");
}

std::unique_ptr<TreeStore> OpenStore(const std::string& setting, std::string* error) {
  if (!IsLdapUrl(setting)) return OpenLdifStore(setting, error);
  std::string cause;
  if (!IsUsableLdapUrl(setting, &cause)) {
    *error = setting + ": " + cause;
    return nullptr;
  }
  LdapSettings settings;
  if (!LdapSettingsFromEnvironment(setting, &settings, &cause)) {
    *error = setting + ": " + cause;
    return nullptr;
  }
  return OpenLdapStore(settings, error);
}

}  // namespace larkspur
