#pragma once

#include <string>
#include <string_view>

namespace larkspur {

/// Returns the NDS class name of an objectClass value ("person" is "User"), others as written.
std::string BaseClassName(std::string_view objectClass);

}  // namespace larkspur
