#pragma once

#include <string>
#include <string_view>

namespace larkspur {

/// Returns the NDS class name of an objectClass value ("person" is "User"), others as written.
std::string BaseClassName(std::string_view objectClass);

/// Returns true for the abstract class "top", which LDAP files often list before the real one.
bool IsTopClass(std::string_view objectClass);

}  // namespace larkspur
