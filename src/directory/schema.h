#pragma once

#include <string>
#include <string_view>
#include <unordered_set>

namespace larkspur {

/// The attribute names the tree knows: the base NDS schema plus the names its ACL values use.
/// Names compare with the letters A to Z in either case.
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
