#pragma once

namespace larkspur {

class DiskInterface;

/// Holds a flock for one operation on the tree: shared to read, exclusive to change.
class TreeLock {
 public:
  /// Waits for the lock on fd; with fd below 0 there is nothing to lock and Held() is true.
  TreeLock(DiskInterface* disk, int fd, bool exclusive);
  ~TreeLock();
  TreeLock(const TreeLock&) = delete;
  TreeLock& operator=(const TreeLock&) = delete;
  /// Returns true when the lock was taken.
  bool Held() const { return held_; }

 private:
  DiskInterface* disk_;
  int fd_;
  bool held_ = false;
};

}  // namespace larkspur
