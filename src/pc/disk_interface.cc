/*
 * Passes file calls to the operating system and wraps them in two owners, one for a descriptor and
 * one for a shared mapping. The disk object hands results back as the system gave them, while the
 * descriptor's owner turns them into true or false and goes on after short or interrupted
 * transfers. The mapping's owner borrows disk and descriptor from an open handle, but remembers
 * the disk itself, since it needs it again to unmap. On failure the reason is left in errno, so a
 * caller must read it before making another call.
 */
#include "pc/disk_interface.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace larkspur {
namespace {

// Holds no state, so one object can serve all callers. Only Open retries after a signal; the other
// calls hand EINTR back to the caller.
class RealDisk final : public DiskInterface {
 public:
  int Open(const std::string& path, int flags, mode_t mode) override {
    int fd = -1;
    do {
      fd = open(path.c_str(), flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
  }
  int Close(int fd) override { return close(fd); }
  ssize_t Read(int fd, void* data, std::size_t size, std::uint64_t at) override {
    return pread(fd, data, size, static_cast<off_t>(at));
  }
  ssize_t Write(int fd, const void* data, std::size_t size, std::uint64_t at) override {
    return pwrite(fd, data, size, static_cast<off_t>(at));
  }
  int Sync(int fd) override { return fsync(fd); }
  int Truncate(int fd, std::uint64_t size) override {
    return ftruncate(fd, static_cast<off_t>(size));
  }
  int Allocate(int fd, std::uint64_t at, std::uint64_t size) override {
    // Not posix_fallocate: where the file system cannot reserve blocks, it writes zeros through
    // the whole range instead, which neither reserves them nor is quick.
    return fallocate(fd, 0, static_cast<off_t>(at), static_cast<off_t>(size));
  }
  void* Map(int fd, std::uint64_t at, std::size_t size) override {
    return mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, static_cast<off_t>(at));
  }
  int Unmap(void* mapping, std::size_t size) override { return munmap(mapping, size); }
  void Store(char* to, std::string_view data) override {
    // memcpy may store the end before the beginning; each byte here is stored only after every
    // byte before it (release order keeps the compiler from reordering them). Between the
    // bytes up to the first aligned word and those after the last, whole aligned words go in one
    // store each, their bytes at once.
    const std::size_t size = data.size();
    // With to at an address 5 past a multiple of 8 and 20 bytes of data, 3 bytes go singly, then
    // two words of 8, then 1 last byte.
    const std::size_t misaligned = reinterpret_cast<std::uintptr_t>(to) % sizeof(std::uint64_t);
    std::size_t i = 0;
    if (misaligned != 0) {
      // The minimum keeps a short text within its end: 2 bytes at that same address make a head of
      // 2, not 3.
      const std::size_t head = std::min(size, sizeof(std::uint64_t) - misaligned);
      for (; i < head; ++i) {
        std::atomic_ref<char>(to[i]).store(data[i], std::memory_order_release);
      }
    }
    for (; size - i >= sizeof(std::uint64_t); i += sizeof(std::uint64_t)) {
      // The source may lie at any alignment, so the word is gathered with memcpy; only the target
      // has to be aligned for the atomic store.
      std::uint64_t word = 0;
      std::memcpy(&word, data.data() + i, sizeof word);
      std::atomic_ref<std::uint64_t>(*reinterpret_cast<std::uint64_t*>(to + i))
          .store(word, std::memory_order_release);
    }
    for (; i < size; ++i) {
      std::atomic_ref<char>(to[i]).store(data[i], std::memory_order_release);
    }
  }
  int Stat(int fd, struct stat* st) override { return fstat(fd, st); }
  int StatPath(const std::string& path, bool follow, struct stat* st) override {
    return follow ? stat(path.c_str(), st) : lstat(path.c_str(), st);
  }
  int Access(const std::string& path, int mode) override { return access(path.c_str(), mode); }
  int ChangeMode(int fd, mode_t mode) override { return fchmod(fd, mode); }
  int ChangeOwner(int fd, uid_t owner, gid_t group) override { return fchown(fd, owner, group); }
  int Rename(const std::string& from, const std::string& to) override {
    return rename(from.c_str(), to.c_str());
  }
  int Unlink(const std::string& path) override { return unlink(path.c_str()); }
  int Lock(int fd, int operation) override { return flock(fd, operation); }
  int RangeLock(int fd, int command, struct flock* range) override {
    return fcntl(fd, command, range);
  }
};

}  // namespace

DiskInterface& SystemDisk() {
  static RealDisk disk;
  return disk;
}

// The source gives up its descriptor, so that its destructor does not close the one now owned
// here.
FileHandle::FileHandle(FileHandle&& other) noexcept : disk_(other.disk_), fd_(other.fd_) {
  other.fd_ = -1;
}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  // Without this test, a handle moved onto itself would close the descriptor it is about to keep.
  if (this != &other) {
    Close();
    disk_ = other.disk_;
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

bool FileHandle::Open(DiskInterface* disk, const std::string& path, int flags, mode_t mode) {
  // A descriptor still held is closed first and the result dropped; a caller who needs that result
  // calls Close itself beforehand.
  Close();
  disk_ = disk;
  fd_ = disk_->Open(path, flags | O_CLOEXEC, mode);
  return fd_ >= 0;
}

bool FileHandle::Close() {
  if (fd_ < 0) return true;
  const int fd = fd_;
  fd_ = -1;
  // The descriptor is gone even when close fails, so it is never closed twice.
  return disk_->Close(fd) == 0;
}

bool FileHandle::ReadAll(void* data, std::size_t size, std::uint64_t at) const {
  char* bytes = static_cast<char*>(data);
  std::size_t done = 0;
  while (done < size) {
    // Each pass asks for the rest only: if 60 of 100 bytes at 4096 arrive, the next read wants 40
    // at 4156.
    const ssize_t n = disk_->Read(fd_, bytes + done, size - done, at + done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    // The file ended early. A read of zero bytes sets no errno, so one is given here.
    if (n == 0) {
      errno = EIO;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool FileHandle::WriteAll(std::string_view text, std::uint64_t at) const {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = disk_->Write(fd_, text.data() + done, text.size() - done, at + done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    // Zero bytes written is no progress; treating it as a failure keeps the loop from spinning
    // forever.
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool FileHandle::Sync() const {
  int rc = 0;
  do {
    rc = disk_->Sync(fd_);
  } while (rc != 0 && errno == EINTR);
  return rc == 0;
}

bool FileHandle::Stat(struct stat* st) const { return disk_->Stat(fd_, st) == 0; }

bool FileMapping::Cover(const FileHandle& file, std::uint64_t from, std::uint64_t to,
                        std::size_t window) {
  if (data_ != nullptr && from >= start_ && to <= start_ + size_) return true;
  const std::uint64_t page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
  // mmap takes only offsets that are multiples of the page size. With pages of 4096, from 10000
  // gives start 8192; a window of 65536 then suffices up to 73728, and a larger to stretches the
  // size.
  const std::uint64_t start = from / page * page;
  const std::size_t size = static_cast<std::size_t>(std::max<std::uint64_t>(window, to - start));
  void* mapped = file.Disk()->Map(file.Fd(), start, size);
  if (mapped == MAP_FAILED) return false;
  // The old mapping goes only once the new one stands, so a failure leaves it usable. Pointers got
  // from At before this are invalid afterwards.
  Drop();
  disk_ = file.Disk();
  data_ = static_cast<char*>(mapped);
  start_ = start;
  size_ = size;
  return true;
}

void FileMapping::Drop() {
  // A null data_ marks that nothing is mapped, which makes a second Drop, or the destructor after
  // one, harmless.
  if (data_ == nullptr) return;
  disk_->Unmap(data_, size_);
  data_ = nullptr;
  size_ = 0;
}

// Works on the text alone: "a/b" gives "a", "/a" gives "/", and "a" gives ".".
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool SyncFolderOf(DiskInterface* disk, const std::string& path) {
  FileHandle folder;
  if (!folder.Open(disk, FolderOf(path), O_RDONLY | O_DIRECTORY)) return false;
  if (folder.Sync()) return true;
  // Some file systems have no way to flush a folder; their renames are as safe as they get.
  return errno == EINVAL || errno == ENOTSUP;
}

}  // namespace larkspur
