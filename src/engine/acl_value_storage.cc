#include "engine/acl_value_storage.h"

#include <new>
#include <utility>

namespace larkspur {

namespace {

StorageCheck storageCheck = nullptr;

// A value takes a few dozen bytes: storage made this large serves all the values of an object
// nearly always, where storage of each value's own size is made again for a longer one.
constexpr std::size_t kLeastStorage = 256;

}  // namespace

void SetAclStorageCheck(StorageCheck check) { storageCheck = check; }

bool AclValueStorage::Renew(std::size_t size) {
  // The value starts with its record, so it never takes less room than the record.
  if (size < sizeof(AclValue)) size = sizeof(AclValue);
  if (!words_.empty() && size <= Size()) return true;
  Release();
  if (size < kLeastStorage) size = kLeastStorage;
  if (storageCheck != nullptr && !storageCheck(size)) return false;
  // Storage that can not be had is a refusal the caller reports, not an end of the program.
  try {
    words_.resize((size + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t));
  } catch (const std::bad_alloc&) {
    Release();
    return false;
  }
  return true;
}

void AclValueStorage::Release() { std::vector<std::max_align_t>().swap(words_); }

void AclValueStorage::MoveTo(AclValueStorage& other) {
  if (&other == this) return;
  other.words_ = std::move(words_);
  words_.clear();
}

}  // namespace larkspur
