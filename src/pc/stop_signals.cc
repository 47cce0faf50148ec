#include "pc/stop_signals.h"

#include "pc/terminal_mode.h"

#include <signal.h>

#include <csignal>

namespace larkspur {
namespace {

constexpr int kStopSignals[] = {SIGHUP, SIGINT, SIGTERM};

volatile std::sig_atomic_t stopSignal = 0;

void OnStopSignal(int signalNumber) {
  if (stopSignal == 0) {
    stopSignal = signalNumber;
    return;
  }
  // Asked twice: the process ends of this signal, as the shell expects, once the handler
  // returns and the signal is no longer blocked.
  RestoreTerminal();
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signalNumber, &fallback, nullptr);
  raise(signalNumber);
}

}  // namespace

void InstallStopHandlers() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  for (int signalNumber : kStopSignals) sigaddset(&action.sa_mask, signalNumber);
  // Calls that block on files and locks go on; the key waits, which poll, see the signal.
  action.sa_flags = SA_RESTART;
  for (int signalNumber : kStopSignals) {
    struct sigaction before {};
    sigaction(signalNumber, nullptr, &before);
    if (before.sa_handler == SIG_IGN) continue;
    sigaction(signalNumber, &action, nullptr);
  }
}

int StopSignal() { return stopSignal; }

}  // namespace larkspur
