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

}  // namespace larkspur
