#include "pc/flush_thread.h"

#include <pthread.h>
#include <signal.h>

#include <chrono>

namespace larkspur {

FlushThread::FlushThread(std::function<void()> flush) : flush_(std::move(flush)) {
  // The thread is born with every signal blocked, so the signals meant for the program (a
  // stop, a resize) reach its own thread and end its waits there.
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  thread_ = std::thread([this] { Run(); });
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

void FlushThread::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void FlushThread::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!wake_.wait_for(lock, std::chrono::milliseconds(kFlushEveryMs),
                         [this] { return stopping_; })) {
    lock.unlock();
    flush_();
    lock.lock();
  }
}

}  // namespace larkspur
