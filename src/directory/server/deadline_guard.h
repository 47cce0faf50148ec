#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace larkspur {

/// Bounds the waits on one connection: while an operation is armed, a watcher thread shuts the
/// reading side of the connection's socket when the operation outlasts its time (or, for an
/// operation that may be cut short, when a stop signal comes), so that every call blocked on it
/// returns at once, inside a TLS handshake or a message as much as between messages.
class DeadlineGuard {
 public:
  DeadlineGuard() = default;
  ~DeadlineGuard();
  DeadlineGuard(const DeadlineGuard&) = delete;
  DeadlineGuard& operator=(const DeadlineGuard&) = delete;

  /// Sets the socket to shut (-1: none, before the descriptor is closed).
  void Watch(int fd);
  /// Starts the clock of an operation; what names it in Fired ("no answer to the bind").
  void Arm(std::chrono::milliseconds limit, std::string what, bool stoppable);
  /// Stops the clock; what fired stays readable until the next Arm.
  void Disarm();
  /// Returns the name of the operation that ran out of time, or "" when none did.
  std::string Fired();
  /// Returns true when a stop signal cut the armed operation short.
  bool Stopped();

 private:
  void Run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::thread thread_;
  int fd_ = -1;
  bool armed_ = false;
  bool stoppable_ = false;
  bool quit_ = false;
  std::chrono::steady_clock::time_point deadline_;
  // When the watcher wakes by itself next (the latest time point when it waits for a wake).
  std::chrono::steady_clock::time_point wakes_ = std::chrono::steady_clock::time_point::max();
  std::string what_;   // the armed operation
  std::string fired_;  // the operation that ran out of time since the last Arm
  bool stopped_ = false;
};

/// Arms a guard for the life of a scope.
class ArmedDeadline {
 public:
  ArmedDeadline(DeadlineGuard* guard, std::chrono::milliseconds limit, std::string what,
                bool stoppable)
      : guard_(guard) {
    guard_->Arm(limit, std::move(what), stoppable);
  }
  ~ArmedDeadline() { guard_->Disarm(); }
  ArmedDeadline(const ArmedDeadline&) = delete;
  ArmedDeadline& operator=(const ArmedDeadline&) = delete;

 private:
  DeadlineGuard* guard_;
};

}  // namespace larkspur
