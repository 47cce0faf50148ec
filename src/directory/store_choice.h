#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "directory/rules/tree_store.h"

namespace larkspur {

/// Returns true when a directory setting is an LDAP URL (ldap://, ldaps://, ldapi://).
bool IsLdapUrl(std::string_view setting);

/// Opens the directory a setting names: an LDAP URL opens the server, anything else the tree
/// file. Returns null with a one-line message naming the file or server and the cause.
std::unique_ptr<TreeStore> OpenStore(const std::string& setting, std::string* error);

}  // namespace larkspur
