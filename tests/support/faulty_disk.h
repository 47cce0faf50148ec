#pragma once

#include <set>
#include <string>
#include <vector>

#include "pc/disk_interface.h"

namespace larkspur::testing {

/// The exit code of a process that a FaultyDisk ended right after a call.
inline constexpr int kDiedAfterCall = 86;

/// The real disk, with one of the calls that change files made to go wrong: it fails, it writes
/// or reserves only part (and the disk is full from then on), or the process ends right after
/// it. The calls counted are: opening to create, write, fsync, ftruncate, fallocate, mapping a
/// file, a store into a mapping, fchmod, fchown, rename, unlink, and closing a file opened for
/// writing. A store cannot fail; cut short, it stores all but its last byte and the process
/// ends, as one killed during the copy.
class FaultyDisk final : public DiskInterface {
 public:
  enum class Fault { None, Fail, Short, Die };

  /// Makes counted call number at (from 1) go wrong with fault.
  void Arm(int at, Fault fault);
  /// Makes every fallocate answer that the file system cannot reserve room (EOPNOTSUPP), or
  /// every mapping fail (ENOMEM).
  void RefuseRoom() { refuseRoom_ = true; }
  void RefuseMaps() { refuseMaps_ = true; }
  /// Returns the number of counted calls so far.
  int Calls() const { return calls_; }
  /// Returns what each counted call was ("write tree.ldif.journal", ...), in order.
  const std::vector<std::string>& Log() const { return log_; }

  int Open(const std::string& path, int flags, mode_t mode) override;
  int Close(int fd) override;
  ssize_t Read(int fd, void* data, std::size_t size, std::uint64_t at) override;
  ssize_t Write(int fd, const void* data, std::size_t size, std::uint64_t at) override;
  int Sync(int fd) override;
  int Truncate(int fd, std::uint64_t size) override;
  int Allocate(int fd, std::uint64_t at, std::uint64_t size) override;
  void* Map(int fd, std::uint64_t at, std::size_t size) override;
  int Unmap(void* mapping, std::size_t size) override;
  void Store(char* to, std::string_view data) override;
  int Stat(int fd, struct stat* st) override;
  int StatPath(const std::string& path, bool follow, struct stat* st) override;
  int Access(const std::string& path, int mode) override;
  int ChangeMode(int fd, mode_t mode) override;
  int ChangeOwner(int fd, uid_t owner, gid_t group) override;
  int Rename(const std::string& from, const std::string& to) override;
  int Unlink(const std::string& path) override;
  int Lock(int fd, int operation) override;
  int RangeLock(int fd, int command, struct flock* range) override;

 private:
  // Counts a call; returns the fault it is to suffer.
  Fault Count(const std::string& what);
  // Ends the process when the call just made was to die after.
  void After(Fault fault) const;
  std::string NameOf(int fd) const;

  int calls_ = 0;
  int armedAt_ = 0;
  Fault armed_ = Fault::None;
  bool full_ = false;  // a short write or reservation filled the disk
  bool refuseRoom_ = false;
  bool refuseMaps_ = false;
  std::vector<std::string> log_;
  struct OpenFile {
    int fd;
    std::string name;
    bool writable;
  };
  std::vector<OpenFile> open_;
  struct Mapping {
    char* data;
    std::size_t size;
    std::string name;
  };
  std::vector<Mapping> maps_;
};

}  // namespace larkspur::testing
