#pragma once

#include <cstddef>

#include "directory/nwds.h"

namespace larkspur {

/// Where the storage of decoded ACL values comes from; returns null when none can be had.
using StorageAllocator = void* (*)(std::size_t size);

/// Makes later storage come from allocator (malloc-compatible: freed with std::free), or malloc.
void SetAclStorageAllocator(StorageAllocator allocator);

/// The storage of one decoded ACL value, owned by the engine and released with its holder.
class AclValueStorage {
 public:
  AclValueStorage() = default;
  ~AclValueStorage() { Release(); }
  AclValueStorage(const AclValueStorage&) = delete;
  AclValueStorage& operator=(const AclValueStorage&) = delete;

  /// Makes the storage hold at least size bytes: what is held serves when it is large enough,
  /// else it is released for new storage. Returns false when no storage can be had.
  bool Obtain(std::size_t size) { return (data_ != nullptr && size <= size_) || Renew(size); }
  /// Releases the storage held, if any.
  void Release();
  /// Gives the storage to other, which releases what it held; this holds none afterwards.
  void MoveTo(AclValueStorage& other);
  /// Returns the storage, or null.
  void* data() const { return data_; }
  /// Returns the storage as the decoded value it holds.
  AclValue* value() const { return static_cast<AclValue*>(data_); }

 private:
  // Obtain when what is held is too small, or nothing is.
  bool Renew(std::size_t size);

  void* data_ = nullptr;
  std::size_t size_ = 0;  // bytes data_ holds
};

}  // namespace larkspur
