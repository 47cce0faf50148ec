#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "e2e/engine_fixture.h"
#include "support/run_larkspur.h"

namespace larkspur::testing {

/// Returns the name of user i of the generated trees ("U00042").
inline std::string UserName(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "U%05d", i);
  return name;
}

/// Returns each object that text names in a "successfully granted" line of rights to attribute,
/// as often as it is named there.
inline std::multiset<std::string> GrantedObjectsOf(const std::string& text,
                                                   const std::string& attribute) {
  std::multiset<std::string> objects;
  const std::string lead = "rights to [" + attribute + "] of [";
  for (std::size_t at = text.find(lead); at != std::string::npos; at = text.find(lead, at + 1)) {
    const std::size_t start = at + lead.size();
    const std::size_t end = text.find(']', start);
    if (end == std::string::npos) break;
    if (text.compare(end, 16, "] successfully g") != 0) continue;
    objects.insert(text.substr(start, end - start));
  }
  return objects;
}

/// A run of the built program that the test talks to while it runs: keys go in when the test
/// sends them, the transcript is read as it comes.
class SpawnedRun {
 public:
  SpawnedRun(const EngineTree& tree, const std::vector<std::string>& args,
             const std::string& context = "")
      : SpawnedRun(tree.Dir().path(), tree.Env(context), args) {}
  /// Starts a run in folder cwd with env; its standard error goes to cwd/stderr.txt.
  SpawnedRun(const std::string& cwd, const std::map<std::string, std::string>& env,
             const std::vector<std::string>& args) {
    const StartedRun started = StartLarkspur(args, cwd, env, cwd + "/stderr.txt");
    close(started.err);
    pid_ = started.pid;
    in_ = started.in;
    out_ = started.out;
  }
  ~SpawnedRun() {
    if (pid_ > 0) {
      if (!ended_) kill(pid_, SIGKILL);
      Finish();
    }
  }
  SpawnedRun(const SpawnedRun&) = delete;
  SpawnedRun& operator=(const SpawnedRun&) = delete;

  /// Reads the transcript until it holds text count times; false when the run ends first or
  /// 30 seconds go by.
  bool WaitFor(const std::string& text, std::size_t count = 1) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (CountOf(out_text_, text) < count) {
      if (std::chrono::steady_clock::now() > deadline || ReadSome(200) < 0) return false;
    }
    return true;
  }
  /// Types keys.
  void Send(const std::string& keys) {
    if (write(in_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
      throw std::runtime_error("write failed");
    }
  }
  /// Kills the run at once.
  void Kill() { kill(pid_, SIGKILL); }
  /// Sends the run a signal.
  void Signal(int signalNumber) { kill(pid_, signalNumber); }
  /// Reads the transcript until nothing comes for quietMs, and returns it.
  const std::string& Drain(int quietMs) {
    while (ReadSome(quietMs) > 0) {
    }
    return out_text_;
  }
  /// Returns true when the run ended within timeoutMs.
  bool EndsWithin(int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!ended_) {
      if (waitpid(pid_, &status_, WNOHANG) == pid_) {
        ended_ = true;
      } else if (std::chrono::steady_clock::now() > deadline) {
        return false;
      } else {
        usleep(10000);
      }
    }
    return true;
  }
  /// Ends the input, reads the rest of the transcript and waits for the end of the run.
  RunResult Finish() {
    if (in_ >= 0) close(in_);
    in_ = -1;
    while (ReadSome(30000) > 0) {
    }
    RunResult result;
    if (!ended_) waitpid(pid_, &status_, 0);
    const int status = status_;
    pid_ = -1;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = out_text_;
    close(out_);
    return result;
  }
  const std::string& Out() const { return out_text_; }

 private:
  // Returns 1 when text came, 0 when nothing came within timeoutMs, -1 at the end.
  int ReadSome(int timeoutMs) {
    pollfd fd{out_, POLLIN, 0};
    const int ready = poll(&fd, 1, timeoutMs);
    if (ready == 0) return 0;
    if (ready < 0) return -1;
    char chunk[4096];
    const ssize_t got = read(out_, chunk, sizeof chunk);
    if (got <= 0) return -1;
    out_text_.append(chunk, static_cast<std::size_t>(got));
    return 1;
  }

  pid_t pid_ = -1;
  bool ended_ = false;  // the run ended and was waited for; its status is in status_
  int status_ = 0;
  int in_ = -1;
  int out_ = -1;
  std::string out_text_;
};

}  // namespace larkspur::testing
