#include "directory/tree_lock.h"

#include <sys/file.h>

#include <cerrno>

namespace larkspur {

TreeLock::TreeLock(int fd, bool exclusive) : fd_(fd) {
  if (fd_ < 0) {
    held_ = true;
    return;
  }
  int rc = 0;
  do {
    rc = flock(fd_, exclusive ? LOCK_EX : LOCK_SH);
  } while (rc != 0 && errno == EINTR);
  held_ = rc == 0;
}

TreeLock::~TreeLock() {
  if (fd_ >= 0 && held_) flock(fd_, LOCK_UN);
}

}  // namespace larkspur
