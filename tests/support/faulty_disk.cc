/*
 * Passes file operations on to SystemDisk() and numbers those that change files, so a fault can be
 * placed at one chosen step. A counted method first asks Count(), which logs the call and returns
 * the fault due; the method then fails with errno set, does part of the work, or makes the real
 * call and lets After() end the process. Open() and Map() record names by descriptor and by
 * address, and later calls take their log texts from these records. Once full_ is set it stays
 * set, for every file.
 */
#include "support/faulty_disk.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace larkspur::testing {
namespace {

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void FaultyDisk::Arm(int at, Fault fault) {
  armedAt_ = at;
  armed_ = fault;
}

// The number goes up before it is compared, so the first call is 1 and an armedAt_ of 0 matches
// nothing. The log gets its entry even when the call is then refused.
FaultyDisk::Fault FaultyDisk::Count(const std::string& what) {
  ++calls_;
  log_.push_back(what);
  return calls_ == armedAt_ ? armed_ : Fault::None;
}

// _exit runs no destructors and flushes no stdio buffers, so the process stops as abruptly as a
// killed one, but with an exit code a parent can recognise.
void FaultyDisk::After(Fault fault) const {
  if (fault == Fault::Die) _exit(kDiedAfterCall);
}

std::string FaultyDisk::NameOf(int fd) const {
  for (const OpenFile& file : open_) {
    if (file.fd == fd) return file.name;
  }
  return "?";
}

int FaultyDisk::Open(const std::string& path, int flags, mode_t mode) {
  Fault fault = Fault::None;
  if ((flags & O_CREAT) != 0) fault = Count("create " + BaseName(path));
  // Returning before the real open means that a failed create leaves no new file behind.
  if (fault == Fault::Fail || fault == Fault::Short) {
    errno = EIO;
    return -1;
  }
  const int fd = SystemDisk().Open(path, flags, mode);
  if (fd >= 0) {
    const std::string name = (flags & O_DIRECTORY) != 0 ? "the folder" : BaseName(path);
    // The access mode is a field of O_ACCMODE, not a single bit, so it is masked before the
    // comparison. The result decides whether Close() counts this descriptor.
    open_.push_back(OpenFile{fd, name, (flags & O_ACCMODE) != O_RDONLY});
  }
  After(fault);
  return fd;
}

int FaultyDisk::Close(int fd) {
  auto it = std::find_if(open_.begin(), open_.end(),
                         [fd](const OpenFile& file) { return file.fd == fd; });
  if (it == open_.end()) return SystemDisk().Close(fd);
  const bool writable = it->writable;
  const std::string name = it->name;
  // The record goes before the real close, because the system may give the same number to the next
  // file opened. The iterator is dead after this, hence the copies above.
  open_.erase(it);
  if (!writable) return SystemDisk().Close(fd);
  const Fault fault = Count("close " + name);
  const int rc = SystemDisk().Close(fd);
  // A close that fails still closes the descriptor.
  if (fault == Fault::Fail || fault == Fault::Short) {
    errno = EIO;
    return -1;
  }
  After(fault);
  return rc;
}

ssize_t FaultyDisk::Read(int fd, void* data, std::size_t size, std::uint64_t at) {
  return SystemDisk().Read(fd, data, size, at);
}

ssize_t FaultyDisk::Write(int fd, const void* data, std::size_t size, std::uint64_t at) {
  const Fault fault = Count("write " + NameOf(fd));
  // Checked after Count(), so writes refused by a full disk still take a number and a log entry.
  if (full_) {
    errno = ENOSPC;
    return -1;
  }
  if (fault == Fault::Fail) {
    errno = EIO;
    return -1;
  }
  if (fault == Fault::Short) {
    full_ = true;
    // A short write of 10 bytes stores 5 and returns 5, and the caller's next write gets ENOSPC.
    // For 1 byte the half is 0, so the call fails at once instead of returning 0.
    if (size / 2 == 0) {
      errno = ENOSPC;
      return -1;
    }
    return SystemDisk().Write(fd, data, size / 2, at);
  }
  const ssize_t n = SystemDisk().Write(fd, data, size, at);
  After(fault);
  return n;
}

int FaultyDisk::Sync(int fd) {
  const Fault fault = Count("fsync " + NameOf(fd));
  if (fault == Fault::Fail || fault == Fault::Short) {
    errno = EIO;
    return -1;
  }
  const int rc = SystemDisk().Sync(fd);
  After(fault);
  return rc;
}

int FaultyDisk::Truncate(int fd, std::uint64_t size) {
  const Fault fault = Count("ftruncate " + NameOf(fd));
  if (fault == Fault::Fail || fault == Fault::Short) {
    errno = EIO;
    return -1;
  }
  const int rc = SystemDisk().Truncate(fd, size);
  After(fault);
  return rc;
}

int FaultyDisk::Allocate(int fd, std::uint64_t at, std::uint64_t size) {
  const Fault fault = Count("fallocate " + NameOf(fd));
  if (refuseRoom_) {
    After(fault);
    // errno is set last, directly before the return, and the real disk is not asked at all.
    errno = EOPNOTSUPP;
    return -1;
  }
  if (full_) {
    errno = ENOSPC;
    return -1;
  }
  if (fault == Fault::Fail) {
    errno = EIO;
    return -1;
  }
  if (fault == Fault::Short) {
    // A file system may keep the part it could give before the disk was full.
    full_ = true;
    if (size / 2 > 0) SystemDisk().Allocate(fd, at, size / 2);
    // Set after the real call, which may change errno itself; its result is ignored because the
    // caller is told of a full disk either way.
    errno = ENOSPC;
    return -1;
  }
  const int rc = SystemDisk().Allocate(fd, at, size);
  After(fault);
  return rc;
}

void* FaultyDisk::Map(int fd, std::uint64_t at, std::size_t size) {
  const Fault fault = Count("map " + NameOf(fd));
  if (refuseMaps_ || fault == Fault::Fail || fault == Fault::Short) {
    errno = ENOMEM;
    return MAP_FAILED;
  }
  void* mapped = SystemDisk().Map(fd, at, size);
  // The name is copied because a mapping outlives its descriptor: Store() can still name the file
  // after Close() has dropped the open_ record.
  if (mapped != MAP_FAILED) maps_.push_back(Mapping{static_cast<char*>(mapped), size, NameOf(fd)});
  After(fault);
  return mapped;
}

int FaultyDisk::Unmap(void* mapping, std::size_t size) {
  std::erase_if(maps_, [mapping](const Mapping& m) { return m.data == mapping; });
  return SystemDisk().Unmap(mapping, size);
}

void FaultyDisk::Store(char* to, std::string_view data) {
  // The target may lie anywhere inside a mapping, so this looks for the range that holds it; the
  // end address is already outside.
  auto it = std::find_if(maps_.begin(), maps_.end(), [to](const Mapping& m) {
    return to >= m.data && to < m.data + m.size;
  });
  const Fault fault = Count("store " + (it == maps_.end() ? std::string("?") : it->name));
  if (fault == Fault::Short) {
    SystemDisk().Store(to, data.substr(0, data.size() - 1));
    _exit(kDiedAfterCall);
  }
  // Fault::Fail also ends up here and stores everything, as a memory copy has no result to report.
  SystemDisk().Store(to, data);
  After(fault);
}

int FaultyDisk::Stat(int fd, struct stat* st) { return SystemDisk().Stat(fd, st); }

int FaultyDisk::StatPath(const std::string& path, bool follow, struct stat* st) {
  return SystemDisk().StatPath(path, follow, st);
}

int FaultyDisk::Access(const std::string& path, int mode) {
  return SystemDisk().Access(path, mode);
}

int FaultyDisk::ChangeMode(int fd, mode_t mode) {
  const Fault fault = Count("fchmod " + NameOf(fd));
  if (fault == Fault::Fail || fault == Fault::Short) {
    errno = EIO;
    return -1;
  }
  const int rc = SystemDisk().ChangeMode(fd, mode);
  After(fault);
  return rc;
}

int FaultyDisk::ChangeOwner(int fd, uid_t owner, gid_t group) {
  const Fault fault = Count("fchown " + NameOf(fd));
  if (fault == Fault::Fail || fault == Fault::Short) {
    errno = EPERM;
    return -1;
  }
  const int rc = SystemDisk().ChangeOwner(fd, owner, group);
  After(fault);
  return rc;
}

int FaultyDisk::Rename(const std::string& from, const std::string& to) {
  const Fault fault = Count("rename " + BaseName(from) + " " + BaseName(to));
  if (fault == Fault::Fail || fault == Fault::Short) {
    errno = EIO;
    return -1;
  }
  const int rc = SystemDisk().Rename(from, to);
  After(fault);
  return rc;
}

int FaultyDisk::Unlink(const std::string& path) {
  const Fault fault = Count("unlink " + BaseName(path));
  if (fault == Fault::Fail || fault == Fault::Short) {
    errno = EIO;
    return -1;
  }
  const int rc = SystemDisk().Unlink(path);
  After(fault);
  return rc;
}

int FaultyDisk::Lock(int fd, int operation) { return SystemDisk().Lock(fd, operation); }

int FaultyDisk::RangeLock(int fd, int command, struct flock* range) {
  return SystemDisk().RangeLock(fd, command, range);
}

}  // namespace larkspur::testing
