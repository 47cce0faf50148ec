#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace larkspur {

/// How long output may wait in the process's buffers while the program is busy.
inline constexpr int kFlushEveryMs = 50;

/// Calls flush every kFlushEveryMs on a thread of its own, which takes no signals, until it is
/// stopped: held-back output then leaves the process even while the program waits on the
/// directory, so a process killed outright loses no more than the last moments of it.
class FlushThread {
 public:
  explicit FlushThread(std::function<void()> flush);
  ~FlushThread() { Stop(); }
  FlushThread(const FlushThread&) = delete;
  FlushThread& operator=(const FlushThread&) = delete;

  /// Waits for a flush under way and ends the thread; flush is not called again.
  void Stop();

 private:
  void Run();

  std::function<void()> flush_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;  // guarded by mutex_
  std::thread thread_;
};

}  // namespace larkspur
