#include "directory/file/tree_lock.h"

#include "pc/disk_interface.h"
#include "pc/pause_notice.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <thread>

namespace larkspur {
namespace {

// Runs waiting for the lock hold a read lock on this byte of the journal (an open file
// description lock, apart from flock), so that the holder can see them. No data is there.
struct flock WaitingByte(short type) {
  struct flock range {};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = 0;
  range.l_len = 1;
  return range;
}

int Retried(DiskInterface* disk, int fd, int operation) {
  int rc = 0;
  do {
    rc = disk->Lock(fd, operation);
  } while (rc != 0 && errno == EINTR);
  return rc;
}

}  // namespace

bool TreeLock::Keeps(bool exclusive) {
  if (!held_ || (exclusive && !exclusive_)) return false;
  const auto now = std::chrono::steady_clock::now();
  if (now - since_ < kHoldLimit) return true;
  since_ = now;
  if (fd_ < 0) {
    // Without a journal no run can say it waits; look at the tree again now and then.
    Release();
    return false;
  }
  if (!SomeoneWaits()) return true;
  HandOver();
  return false;
}

bool TreeLock::Take(int fd, bool exclusive) {
  if (held_ && fd != fd_) Release();
  fd_ = fd;
  if (fd_ < 0) {
    held_ = true;
    exclusive_ = exclusive;
    since_ = std::chrono::steady_clock::now();
    return true;
  }
  const int operation = exclusive ? LOCK_EX : LOCK_SH;
  // Changing a shared lock into an exclusive one may let others in between, as any new lock.
  if (Retried(disk_, fd_, operation | LOCK_NB) != 0) {
    held_ = false;
    if (errno != EWOULDBLOCK) return false;
    // Waiting is a pause like any other: whatever else this process holds goes first, so that
    // two stores of one process on one tree cannot wait for each other.
    AnnouncePause();
    MarkWaiting(fd_, true);
    const bool taken = Retried(disk_, fd_, operation) == 0;
    MarkWaiting(fd_, false);
    if (!taken) return false;
  }
  held_ = true;
  exclusive_ = exclusive;
  since_ = std::chrono::steady_clock::now();
  return true;
}

void TreeLock::Release() {
  if (!held_) return;
  held_ = false;
  if (fd_ >= 0) disk_->Lock(fd_, LOCK_UN);
}

bool TreeLock::SomeoneWaits() {
  struct flock range = WaitingByte(F_WRLCK);
  if (disk_->RangeLock(fd_, F_OFD_GETLK, &range) != 0) return false;
  return range.l_type != F_UNLCK;
}

void TreeLock::MarkWaiting(int fd, bool waiting) {
  // Without the mark the holder keeps the lock until it pauses; nothing else goes wrong.
  struct flock range = WaitingByte(waiting ? F_RDLCK : F_UNLCK);
  disk_->RangeLock(fd, F_OFD_SETLK, &range);
}

void TreeLock::HandOver() {
  Release();
  // The runs that wait give up their marks once they have the lock; only then does this run
  // line up again, so that it cannot take the lock back before they had it.
  struct flock range = WaitingByte(F_WRLCK);
  int rc = 0;
  do {
    rc = disk_->RangeLock(fd_, F_OFD_SETLKW, &range);
  } while (rc != 0 && errno == EINTR);
  if (rc == 0) {
    range = WaitingByte(F_UNLCK);
    disk_->RangeLock(fd_, F_OFD_SETLK, &range);
    return;
  }
  // A journal open only for reading cannot take that lock; look for the marks now and then
  // instead, for a second at most.
  for (int round = 0; round < 1000 && SomeoneWaits(); ++round) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace larkspur
