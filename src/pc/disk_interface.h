#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct flock;

namespace larkspur {

/// Every file call of the tree store goes through one of these, so that a test can make the Nth
/// call fail, or end the process right after it. Each returns what the system call returns, with
/// errno set on failure; paths are never followed where the flags say so.
class DiskInterface {
 public:
  virtual ~DiskInterface() = default;
  virtual int Open(const std::string& path, int flags, mode_t mode) = 0;
  virtual int Close(int fd) = 0;
  virtual ssize_t Read(int fd, void* data, std::size_t size, std::uint64_t at) = 0;
  virtual ssize_t Write(int fd, const void* data, std::size_t size, std::uint64_t at) = 0;
  virtual int Sync(int fd) = 0;
  virtual int Truncate(int fd, std::uint64_t size) = 0;
  /// fallocate(2) mode 0: gives [at, at + size) blocks of its own, the file growing to cover it,
  /// so that no store there can later fail for a full disk.
  virtual int Allocate(int fd, std::uint64_t at, std::uint64_t size) = 0;
  /// Maps [at, at + size) of fd shared, to read and write (at a multiple of the page size);
  /// MAP_FAILED on failure.
  virtual void* Map(int fd, std::uint64_t at, std::size_t size) = 0;
  virtual int Unmap(void* mapping, std::size_t size) = 0;
  /// Copies data into a shared mapping byte after byte, in order, so that a process that dies
  /// during the copy leaves a beginning of it there and nothing past that.
  virtual void Store(char* to, std::string_view data) = 0;
  virtual int Stat(int fd, struct stat* st) = 0;
  /// Reads a path's status, following a last symbolic link only when follow is true.
  virtual int StatPath(const std::string& path, bool follow, struct stat* st) = 0;
  virtual int Access(const std::string& path, int mode) = 0;
  virtual int ChangeMode(int fd, mode_t mode) = 0;
  virtual int ChangeOwner(int fd, uid_t owner, gid_t group) = 0;
  virtual int Rename(const std::string& from, const std::string& to) = 0;
  virtual int Unlink(const std::string& path) = 0;
  /// flock(2) on fd with operation.
  virtual int Lock(int fd, int operation) = 0;
  /// fcntl(2) with an open file description lock command (F_OFD_GETLK, F_OFD_SETLK, ...).
  virtual int RangeLock(int fd, int command, struct flock* range) = 0;
};

/// Returns the real file system.
DiskInterface& SystemDisk();

/// One open descriptor, owned: dropping the handle closes it.
class FileHandle {
 public:
  FileHandle() = default;
  FileHandle(DiskInterface* disk, int fd) : disk_(disk), fd_(fd) {}
  ~FileHandle() { Close(); }
  FileHandle(FileHandle&& other) noexcept;
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  /// Opens path on disk with flags (O_CLOEXEC added). Returns false, errno set, on failure.
  bool Open(DiskInterface* disk, const std::string& path, int flags, mode_t mode = 0);
  bool IsOpen() const { return fd_ >= 0; }
  int Fd() const { return fd_; }
  DiskInterface* Disk() const { return disk_; }

  /// Closes the descriptor. Returns false when the close reported an error (data may be lost).
  bool Close();
  /// Reads [at, at + size) into data; false on failure or at an early end.
  bool ReadAll(void* data, std::size_t size, std::uint64_t at) const;
  /// Writes all of text at offset at, going on after short writes; false on failure.
  bool WriteAll(std::string_view text, std::uint64_t at) const;
  /// Flushes the file to the disk; false on failure.
  bool Sync() const;
  /// Reads the file's status; false on failure.
  bool Stat(struct stat* st) const;

 private:
  DiskInterface* disk_ = nullptr;
  int fd_ = -1;
};

/// A shared mapping of a stretch of an open file, owned: dropping it unmaps it. Bytes at or past
/// the file's size must never be touched.
class FileMapping {
 public:
  FileMapping() = default;
  ~FileMapping() { Drop(); }
  FileMapping(const FileMapping&) = delete;
  FileMapping& operator=(const FileMapping&) = delete;

  /// Makes the mapping cover [from, to) of file; when it does not, maps window bytes (or more,
  /// as the stretch needs) from the page holding from, in place of what was mapped. Returns
  /// false, errno set, on failure; the mapping then stays as it was.
  bool Cover(const FileHandle& file, std::uint64_t from, std::uint64_t to, std::size_t window);
  /// Unmaps it; nothing when there is no mapping.
  void Drop();
  /// Returns where the byte at offset at of the file is; only for a byte Cover covered.
  char* At(std::uint64_t at) const { return data_ + (at - start_); }

 private:
  DiskInterface* disk_ = nullptr;
  char* data_ = nullptr;
  std::uint64_t start_ = 0;  // the file offset data_ maps
  std::size_t size_ = 0;
};

/// Flushes the folder holding path, so that a rename in it reaches the disk. Returns false on
/// failure; a file system that cannot flush folders counts as done.
bool SyncFolderOf(DiskInterface* disk, const std::string& path);

/// Returns the folder part of a path ("." when it has none).
std::string FolderOf(const std::string& path);

}  // namespace larkspur
