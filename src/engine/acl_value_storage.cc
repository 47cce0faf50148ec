#include "engine/acl_value_storage.h"

#include <cstdlib>

namespace larkspur {

namespace {

StorageAllocator storageAllocator = nullptr;

// A value takes a few dozen bytes: storage made this large serves all the values of an object
// nearly always, where storage of each value's own size is made again for a longer one.
constexpr std::size_t kLeastStorage = 256;

}  // namespace

void SetAclStorageAllocator(StorageAllocator allocator) { storageAllocator = allocator; }

bool AclValueStorage::Renew(std::size_t size) {
  // The value starts with its record, so it never takes less room than the record.
  if (size < sizeof(AclValue)) size = sizeof(AclValue);
  if (data_ != nullptr && size <= size_) return true;
  Release();
  if (size < kLeastStorage) size = kLeastStorage;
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
