#pragma once

#include <string>
#include <string_view>

namespace larkspur {

/// Returns the NDS base class name for an objectClass value: the usual LDAP class names map to
/// their NDS names ("inetOrgPerson" is "User"), NDS names get their usual spelling, and any
/// other name is kept as written.
std::string BaseClassName(std::string_view objectClass);

/// Returns true for the abstract class "top", which LDAP files often list before the real one.
bool IsTopClass(std::string_view objectClass);

}  // namespace larkspur
