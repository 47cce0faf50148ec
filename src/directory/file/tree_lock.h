#pragma once

#include <chrono>

namespace larkspur {

class DiskInterface;

/// The lock of a tree, on its journal (flock: shared to read, exclusive to change), held while
/// the run works and let go when it pauses. A run that has to wait for it says so on the same
/// file, and a run that has held it for kHoldLimit lets such a run have it before going on.
class TreeLock {
 public:
  /// How long a run keeps the lock once another run waits for it.
  static constexpr std::chrono::milliseconds kHoldLimit{50};

  explicit TreeLock(DiskInterface* disk) : disk_(disk) {}
  ~TreeLock() { Release(); }
  TreeLock(const TreeLock&) = delete;
  TreeLock& operator=(const TreeLock&) = delete;

  /// Returns true when the lock is held, exclusive if asked, and need not be let go yet; costs
  /// no system call unless kHoldLimit has passed.
  bool Keeps(bool exclusive);
  /// Takes the lock on fd, announcing a pause before it waits for it (fd below 0: nothing to
  /// lock, and nobody can wait). What other runs did before is then to be caught up with.
  /// Returns false on failure.
  bool Take(int fd, bool exclusive);
  /// Lets the lock go; nothing when it is not held.
  void Release();
  /// Returns true when the lock is held.
  bool Held() const { return held_; }

 private:
  // Returns true when a run waits for the lock on fd_.
  bool SomeoneWaits();
  // Marks this run as waiting for the lock on fd (or takes the mark back).
  void MarkWaiting(int fd, bool waiting);
  // Lets the lock go and waits until every run that waited for it has had it.
  void HandOver();

  DiskInterface* disk_;
  int fd_ = -1;
  bool held_ = false;
  bool exclusive_ = false;
  std::chrono::steady_clock::time_point since_;  // when the lock was taken or last checked
};

}  // namespace larkspur
