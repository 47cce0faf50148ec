#pragma once

#include <string>
#include <string_view>
#include <unordered_set>

namespace larkspur {

/// The attribute names a tree knows: the base NDS schema and its ACL values' names.
class KnownAttributes {
 public:
  KnownAttributes();
  /// Returns true when name is known.
  bool IsKnown(std::string_view name) const;
  /// Makes name known (an ACL value of the tree uses it).
  void Add(std::string_view name);

 private:
  std::unordered_set<std::string> folded_;  // known names with a to z folded to upper case
};

/// The NDS name of a known attribute given by its LDAP name (telephoneNumber, cn, mail,
/// commonName, ...; letters a to z in either case), as ACL values store and show it; any
/// other name comes back as it is.
std::string_view NdsAttributeName(std::string_view name);

}  // namespace larkspur
