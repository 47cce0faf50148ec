/*
 * Ties a flock to an object's lifetime, going through the disk interface.
 */
#include "directory/tree_lock.h"

#include "directory/disk_interface.h"

#include <sys/file.h>

#include <cerrno>

namespace larkspur {

TreeLock::TreeLock(DiskInterface* disk, int fd, bool exclusive) : disk_(disk), fd_(fd) {
  if (fd_ < 0) {
    held_ = true;
    return;
  }
  int rc = 0;
  // A signal can end the wait with EINTR; any other failure leaves held_ false.
  do {
    rc = disk_->Lock(fd_, exclusive ? LOCK_EX : LOCK_SH);
  } while (rc != 0 && errno == EINTR);
  held_ = rc == 0;
}

TreeLock::~TreeLock() {
  if (fd_ >= 0 && held_) disk_->Lock(fd_, LOCK_UN);
}

}  // namespace larkspur
