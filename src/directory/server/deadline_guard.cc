#include "directory/server/deadline_guard.h"

#include <sys/socket.h>

#include <algorithm>

#include "pc/stop_signals.h"

namespace larkspur {
namespace {

// How often the watcher looks for a stop signal while an operation that may be cut short runs.
constexpr std::chrono::milliseconds kSignalLook{100};

}  // namespace

DeadlineGuard::~DeadlineGuard() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void DeadlineGuard::Watch(int fd) {
  std::lock_guard<std::mutex> lock(mutex_);
  fd_ = fd;
}

void DeadlineGuard::Arm(std::chrono::milliseconds limit, std::string what, bool stoppable) {
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    deadline_ = now + limit;
    what_ = std::move(what);
    fired_.clear();
    stopped_ = false;
    stoppable_ = stoppable;
    armed_ = true;
    // The thread starts with the first operation, so a store that never connects has none.
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
    // The watcher is woken only when it would look too late by itself: operations come one
    // after another, each with a deadline far beyond the one the watcher waits for already.
    const auto look = stoppable ? std::min(deadline_, now + kSignalLook) : deadline_;
    wake = look < wakes_;
  }
  if (wake) wake_.notify_all();
}

void DeadlineGuard::Disarm() {
  std::lock_guard<std::mutex> lock(mutex_);
  armed_ = false;
}

std::string DeadlineGuard::Fired() {
  std::lock_guard<std::mutex> lock(mutex_);
  return fired_;
}

bool DeadlineGuard::Stopped() {
  std::lock_guard<std::mutex> lock(mutex_);
  return stopped_;
}

void DeadlineGuard::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!quit_) {
    if (!armed_) {
      wakes_ = std::chrono::steady_clock::time_point::max();
      wake_.wait(lock);
      continue;
    }
    const auto now = std::chrono::steady_clock::now();
    const bool late = now >= deadline_;
    const bool stop = stoppable_ && StopSignal() != 0;
    if (late || stop) {
      // Only the reading side: a write after it fails without a signal, and what the reads
      // held already is freed with the connection.
      if (fd_ >= 0) shutdown(fd_, SHUT_RD);
      if (late) fired_ = what_;
      stopped_ = !late;
      armed_ = false;
      continue;
    }
    auto until = deadline_;
    if (stoppable_ && until - now > kSignalLook) until = now + kSignalLook;
    wakes_ = until;
    wake_.wait_until(lock, until);
  }
}

}  // namespace larkspur
