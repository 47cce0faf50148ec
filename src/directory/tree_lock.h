#pragma once

namespace larkspur {

/// Holds an advisory lock (flock) on an open file for one operation on the tree. Several
/// processes share the lock to read and take it alone to change the tree.
class TreeLock {
 public:
  /// Waits for the lock on fd; with fd below 0 there is nothing to lock and Held() is true.
  TreeLock(int fd, bool exclusive);
  ~TreeLock();
  TreeLock(const TreeLock&) = delete;
  TreeLock& operator=(const TreeLock&) = delete;
  /// Returns true when the lock was taken.
  bool Held() const { return held_; }

 private:
  int fd_;
  bool held_ = false;
};

}  // namespace larkspur
