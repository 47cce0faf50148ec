#include "pc/terminal_mode.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace larkspur {
namespace {

// Everything here is read by signal handlers, so it is plain data set up beforehand.
termios savedMode{};
termios rawMode{};
int terminalFd = -1;
volatile std::sig_atomic_t rawActive = 0;
volatile std::sig_atomic_t repaintRequested = 0;
char farewell[64] = {};
std::size_t farewellLength = 0;
int farewellFd = -1;

// Hang-up, Ctrl-C and termination stop the run instead (stop_signals.h).
constexpr int kEndingSignals[] = {SIGQUIT, SIGPIPE, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};

void WriteFarewell() {
  std::size_t sent = 0;
  while (farewellFd >= 0 && sent < farewellLength) {
    ssize_t n = write(farewellFd, farewell + sent, farewellLength - sent);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
}

void OnEndingSignal(int signalNumber) {
  RestoreTerminal();
  // The handler was reset on entry; the signal raised again once this returns ends the
  // process with the status the shell expects.
  raise(signalNumber);
}

void OnStop(int) {
  int savedErrno = errno;
  bool wasRaw = rawActive != 0;
  RestoreTerminal();
  signal(SIGTSTP, SIG_DFL);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  raise(SIGTSTP);
  // Continued: the terminal is ours again.
  struct sigaction action {};
  action.sa_handler = OnStop;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTSTP, &action, nullptr);
  if (wasRaw) {
    tcsetattr(terminalFd, TCSANOW, &rawMode);
    rawActive = 1;
  }
  repaintRequested = 1;
  errno = savedErrno;
}

void OnResize(int) { repaintRequested = 1; }

}  // namespace

bool EnterRawInput(int fd) {
  termios mode{};
  if (tcgetattr(fd, &mode) != 0) return false;
  savedMode = mode;
  mode.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ECHONL | IEXTEN));
  mode.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL | INLCR | IGNCR | ISTRIP));
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  if (tcsetattr(fd, TCSANOW, &mode) != 0) return false;
  rawMode = mode;
  terminalFd = fd;
  rawActive = 1;
  return true;
}

void SetFarewell(int outFd, std::string_view bytes) {
  farewellLength = std::min(bytes.size(), sizeof farewell - 1);
  std::memcpy(farewell, bytes.data(), farewellLength);
  farewellFd = outFd;
}

void RestoreTerminal() {
  if (rawActive == 0) return;
  rawActive = 0;
  WriteFarewell();
  tcsetattr(terminalFd, TCSANOW, &savedMode);
}

void InstallRestoreHandlers() {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = OnEndingSignal;
  action.sa_flags = SA_RESETHAND;
  for (int signalNumber : kEndingSignals) {
    struct sigaction before {};
    sigaction(signalNumber, nullptr, &before);
    // A signal the caller chose to ignore stays ignored.
    if (before.sa_handler == SIG_IGN) continue;
    sigaction(signalNumber, &action, nullptr);
  }
  action.sa_flags = SA_RESTART;
  action.sa_handler = OnStop;
  sigaction(SIGTSTP, &action, nullptr);
  action.sa_handler = OnResize;
  sigaction(SIGWINCH, &action, nullptr);
}

bool IsRepaintRequested() { return repaintRequested != 0; }

bool TakeRepaintRequest() {
  if (repaintRequested == 0) return false;
  repaintRequested = 0;
  return true;
}

}  // namespace larkspur
