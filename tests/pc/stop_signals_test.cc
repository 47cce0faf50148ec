#include "pc/stop_signals.h"

#include "pc/keyboard.h"
#include "support/scripted_keyboard.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace larkspur {
namespace {

// Each case runs in a child process, since a stop signal stays for the rest of the process.

void SignalTwice() {
  signal(SIGHUP, SIG_IGN);
  InstallStopHandlers();
  testing::ScriptedKeyboard keys{'y', 'n'};
  if (ReadKey() != 'y') _exit(1);
  raise(SIGHUP);  // ignored before, so it stays ignored
  if (StopSignal() != 0) _exit(2);
  raise(SIGINT);
  if (StopSignal() != SIGINT || ReadKey() != 27 || !KeyWaiting() || ReadKey() != 27) _exit(3);
  raise(SIGTERM);
  _exit(4);
}

void SignalDuringAWait() {
  alarm(10);  // a wait that is never ended fails the case instead of hanging it
  int ends[2];
  if (pipe(ends) != 0 || dup2(ends[0], STDIN_FILENO) < 0) _exit(1);
  InstallStopHandlers();
  UseKeySource(nullptr);
  // The sender takes no signals itself, so the one it sends ends the wait of this thread.
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  std::thread sender([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    kill(getpid(), SIGTERM);
  });
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  const int key = ReadKey();
  sender.join();
  _exit(key == 27 && StopSignal() == SIGTERM ? 0 : 2);
}

TEST(StopSignalsDeathTest, FirstSignalMakesEveryKeyEscAndTheSecondEndsTheProcess) {
  EXPECT_EXIT(SignalTwice(), ::testing::KilledBySignal(SIGTERM), "");
}

TEST(StopSignalsDeathTest, SignalEndsAWaitForAKeyThatNeverComes) {
  EXPECT_EXIT(SignalDuringAWait(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace larkspur
