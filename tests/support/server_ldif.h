#pragma once

#include <string>
#include <string_view>

namespace larkspur::testing {

/// How ServerLdif converts a tree file.
struct ServerLdifOptions {
  std::string_view aclAttribute = "ACL";  // the attribute that holds the ACL values
};

/// Returns the tree file's LDIF as a directory server holds it, entry for entry in the same
/// order: NDS class names become LDAP classes (User is inetOrgPerson, Group groupOfNames, Top
/// larkspurTop, ...), each entry gains the naming values of its DN and the values its classes
/// require that it lacks (sn from cn, a group's member its own DN, ...), and an entry with ACL
/// values the class larkspurAclHolder. Every other line passes through as written; a record
/// that is not an entry of a content file, or that cannot be read, passes through unchanged.
std::string ServerLdif(std::string_view fileLdif, const ServerLdifOptions& options = {});

}  // namespace larkspur::testing
