#pragma once

#include <string>
#include <string_view>

#include "directory/tree_store.h"

namespace larkspur {

/// Returns true when type is a naming type of the tree: C, O, OU, L or CN, in any case.
bool IsNamingType(std::string_view type);

/// Returns true when an LDIF attribute holds values of a naming type ("cn" or "commonName" for CN).
bool HoldsNamingType(std::string_view attribute, std::string_view namingType);

/// Parses an RFC 4514 DN of naming types into name (just checks it if null); false + fault.
bool DnTextToName(std::string_view text, DirName* name, std::string* fault);

/// Writes a fully typed name as an RFC 4514 DN, every value escaped; false for a bad part.
bool NameToDnText(const DirName& name, std::string* text);

}  // namespace larkspur
