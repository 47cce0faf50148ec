/*
 * A one-entry memo: Keep overwrites the entry, and Holds compares whole byte strings.
 */
#include "directory/asked_attributes.h"

#include <cstring>

namespace larkspur {

bool AskedAttributes::Holds(const std::uint8_t* bytes, std::size_t length, bool* acl) const {
  // Without held_, an empty request would match before the first Keep.
  if (!held_ || length != bytes_.size() || std::memcmp(bytes, bytes_.data(), length) != 0) {
    return false;
  }
  *acl = acl_;
  return true;
}

void AskedAttributes::Keep(const std::uint8_t* bytes, std::size_t length, bool acl) {
  bytes_.assign(bytes, bytes + length);
  acl_ = acl;
  held_ = true;
}

}  // namespace larkspur
