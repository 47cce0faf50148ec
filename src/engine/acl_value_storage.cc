#include "engine/acl_value_storage.h"

#include <cstdlib>

namespace larkspur {

namespace {

StorageAllocator storageAllocator = nullptr;

}  // namespace

void SetAclStorageAllocator(StorageAllocator allocator) { storageAllocator = allocator; }

bool AclValueStorage::Obtain(std::size_t size) {
  // The value starts with its record, so it never takes less room than the record.
  if (size < sizeof(AclValue)) size = sizeof(AclValue);
  if (data_ != nullptr && size <= size_) return true;
  Release();
  data_ = storageAllocator != nullptr ? storageAllocator(size) : std::malloc(size);
  if (data_ != nullptr) size_ = size;
  return data_ != nullptr;
}

void AclValueStorage::Release() {
  std::free(data_);
  data_ = nullptr;
  size_ = 0;
}

void AclValueStorage::MoveTo(AclValueStorage& other) {
  if (&other == this) return;
  other.Release();
  other.data_ = data_;
  other.size_ = size_;
  data_ = nullptr;
  size_ = 0;
}

}  // namespace larkspur
