#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace larkspur {

/// The request of attribute names a context's ACL read looked at last, and whether it asks for
/// the ACL. What a well formed request asks depends on its bytes alone, so the same request read
/// object after object is looked at once.
class AskedAttributes {
 public:
  /// Returns true when the request bytes are those kept last; *acl is then what they ask.
  bool Holds(const std::uint8_t* bytes, std::size_t length, bool* acl) const;
  /// Keeps the bytes of a well formed request and whether it asks for the ACL.
  void Keep(const std::uint8_t* bytes, std::size_t length, bool acl);

 private:
  bool held_ = false;
  bool acl_ = false;
  std::vector<std::uint8_t> bytes_;
};

}  // namespace larkspur
