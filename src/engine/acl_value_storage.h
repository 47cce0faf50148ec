#pragma once

#include <cstddef>
#include <vector>

#include "directory/nwds.h"

namespace larkspur {

/// Says whether storage of size bytes for decoded ACL values may be had; false stands for a
/// memory that has none left.
using StorageCheck = bool (*)(std::size_t size);

/// Makes later storage be had only where check allows it, or (null) whenever memory has it.
void SetAclStorageCheck(StorageCheck check);

/// The storage of one decoded ACL value, owned by the engine and released with its holder.
class AclValueStorage {
 public:
  AclValueStorage() = default;
  ~AclValueStorage() { Release(); }
  AclValueStorage(const AclValueStorage&) = delete;
  AclValueStorage& operator=(const AclValueStorage&) = delete;

  /// Makes the storage hold at least size bytes: what is held serves when it is large enough,
  /// else it is released for new storage. Returns false when no storage can be had.
  bool Obtain(std::size_t size) { return (!words_.empty() && size <= Size()) || Renew(size); }
  /// Releases the storage held, if any.
  void Release();
  /// Gives the storage to other, which releases what it held; this holds none afterwards.
  void MoveTo(AclValueStorage& other);
  /// Returns the storage, or null.
  void* data() { return words_.empty() ? nullptr : words_.data(); }
  /// Returns the storage as the decoded value it holds.
  AclValue* value() { return reinterpret_cast<AclValue*>(words_.data()); }

 private:
  // Obtain when what is held is too small, or nothing is.
  bool Renew(std::size_t size);
  std::size_t Size() const { return words_.size() * sizeof(std::max_align_t); }

  // The storage, aligned for any value; moving the vector keeps its bytes where they are, so
  // the pointers of a value into its own storage stay good.
  std::vector<std::max_align_t> words_;
};

}  // namespace larkspur
