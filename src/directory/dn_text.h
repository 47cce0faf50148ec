#pragma once

#include <string>
#include <string_view>

#include "directory/tree_store.h"

namespace larkspur {

/// Returns true when type is a naming type of the tree: C, O, OU, L or CN, in any case.
bool IsNamingType(std::string_view type);

/// Parses an RFC 4514 DN into a name, object first. Returns false with a fault text for a bad DN,
/// an empty one, a multi-valued or hex-encoded component, or a type that is not a naming type.
/// With name null the DN is only checked.
bool DnTextToName(std::string_view text, DirName* name, std::string* fault);

/// Writes a fully typed name as an RFC 4514 DN with every value escaped. Returns false when a
/// component has no type or no value.
bool NameToDnText(const DirName& name, std::string* text);

}  // namespace larkspur
