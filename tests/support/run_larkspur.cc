/*
 * Runs the built program for the tests and collects its output and exit code, and gives them
 * scratch folders and source texts. For a run on pipes, StartLarkspur forks and returns the
 * process number with the parent's pipe ends; FinishRun then takes these over, feeds and drains
 * them, closes them and reaps the process. RunLarkspur is the two in a row. A run on a terminal
 * has a loop of its own, because both output streams arrive through one descriptor.
 */
#include "support/run_larkspur.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace larkspur::testing {

namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

ScratchDir::ScratchDir() : owner_(getpid()) {
  // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to a
  // literal.
  char pattern[] = "/tmp/larkspur-test-XXXXXX";
  char* made = mkdtemp(pattern);
  if (made == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = made;
}

ScratchDir::~ScratchDir() {
  if (getpid() != owner_) return;
  // The overload with an error code reports a failed removal here instead of throwing, which would
  // end the test program from within a destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string ScratchDir::File(const std::string& name) const { return path_ + "/" + name; }

void ScratchDir::Write(const std::string& name, const std::string& text) const {
  // A name with a subfolder works only when that subfolder exists, as opening a file creates no
  // folders.
  std::ofstream out(File(name), std::ios::binary | std::ios::trunc);
  out << text;
}

std::string ScratchDir::Read(const std::string& name) const { return Slurp(File(name)); }

RunResult RunLarkspurOnTerminal(const std::vector<std::string>& args, const std::string& cwd,
                                const std::vector<std::string>& env) {
  RunResult result;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int master = -1;
  // The child gets the terminal as its standard input, output and error, and as its controlling
  // terminal.
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) {
    result.out = "forkpty failed";
    return result;
  }
  if (pid == 0) {
    // The codes tell failures before the program apart: 126 for the folder, 127 for the exec.
    if (chdir(cwd.c_str()) != 0) _exit(126);
    std::vector<std::string> environment = env;
    std::vector<char*> envp;
    for (std::string& item : environment) envp.push_back(item.data());
    envp.push_back(nullptr);
    std::vector<std::string> all = {LARKSPUR_BINARY};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& item : all) argv.push_back(item.data());
    argv.push_back(nullptr);
    execve(LARKSPUR_BINARY, argv.data(), envp.data());
    _exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd ready{master, POLLIN, 0};
    // Waiting in slices of 100 ms brings the loop back to its deadline even when the program
    // prints nothing.
    if (poll(&ready, 1, 100) <= 0) continue;
    char chunk[4096];
    const ssize_t got = read(master, chunk, sizeof chunk);
    // On Linux the master reports an error, not a plain end, once the program's side is closed, so
    // both count as the end.
    if (got <= 0) break;
    result.out.append(chunk, static_cast<std::size_t>(got));
  }
  // Closing the master hangs up the terminal. A program still running past the deadline gets
  // SIGHUP, and dying of it is reported as 129 (128 + 1).
  close(master);
  int status = 0;
  waitpid(pid, &status, 0);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

std::string SourceFile(const std::string& relativePath) {
  // A wrong path gives an empty text, not an error.
  return Slurp(std::string(LARKSPUR_SOURCE_DIR) + "/" + relativePath);
}

StartedRun StartLarkspur(const std::vector<std::string>& args, const std::string& cwd,
                         const std::map<std::string, std::string>& env,
                         const std::string& errPath, long fileSizeLimit) {
  int inPipe[2], outPipe[2], errPipe[2];
  if (pipe(inPipe) != 0 || pipe(outPipe) != 0 || pipe(errPipe) != 0) {
    throw std::runtime_error("pipe failed");
  }
  std::vector<std::string> envText;
  for (const char* keep : {"PATH", "HOME", "ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
    if (const char* value = std::getenv(keep)) envText.push_back(std::string(keep) + "=" + value);
  }
  for (const auto& [name, value] : env) envText.push_back(name + "=" + value);

  // Everything the child needs is made before the fork: the tests start runs from several
  // threads at once, and a child that allocated could wait forever on a lock another thread
  // held at the fork (the sanitizers' allocators above all).
  std::vector<char*> argv{const_cast<char*>(LARKSPUR_BINARY)};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& entry : envText) envp.push_back(entry.data());
  envp.push_back(nullptr);
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    dup2(inPipe[0], 0);
    dup2(outPipe[1], 1);
    // -1 stands for no path and for a file that could not be opened; standard error goes to the
    // pipe in both cases.
    const int errFile =
        errPath.empty() ? -1 : open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(errFile >= 0 ? errFile : errPipe[1], 2);
    // A child that kept its copy of inPipe[1] would hold its own standard input open and never
    // read its end.
    for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) close(fd);
    if (chdir(cwd.c_str()) != 0) _exit(126);
    if (fileSizeLimit > 0) {
      // An ignored signal stays ignored across exec: the write fails with EFBIG instead.
      signal(SIGXFSZ, SIG_IGN);
      // The hard limit is lowered too, so an unprivileged run cannot raise the soft one again.
      const rlimit limit{static_cast<rlim_t>(fileSizeLimit), static_cast<rlim_t>(fileSizeLimit)};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(125);
    }
    // The run takes the stop signals as one started from a shell does, whatever signals the
    // test runner ignores.
    for (int signalNumber : {SIGHUP, SIGINT, SIGTERM}) signal(signalNumber, SIG_DFL);
    execve(LARKSPUR_BINARY, argv.data(), envp.data());
    _exit(127);
  }
  close(inPipe[0]);
  close(outPipe[1]);
  close(errPipe[1]);
  return StartedRun{pid, inPipe[1], outPipe[0], errPipe[0]};
}

RunResult RunLarkspur(const std::vector<std::string>& args, const std::string& input,
                      const std::string& cwd, const std::map<std::string, std::string>& env,
                      long fileSizeLimit) {
  const StartedRun started = StartLarkspur(args, cwd, env, "", fileSizeLimit);
  return FinishRun(started.pid, started.in, started.out, started.err, input, 60);
}

RunResult FinishRun(int pid, int in, int out, int err, const std::string& input, int seconds) {
  // A child that exits without reading its input then makes write fail instead of killing the
  // test. The setting lasts for the whole test process and is inherited by the programs it starts
  // later.
  signal(SIGPIPE, SIG_IGN);
  RunResult result;
  std::size_t written = 0;
  int inFd = in;
  if (input.empty()) {
    close(inFd);
    inFd = -1;
  } else {
    // A blocking write of more than the pipe holds could wait on a child that is itself waiting
    // for its output to be read, and neither would go on.
    fcntl(inFd, F_SETFL, O_NONBLOCK);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  bool outOpen = true, errOpen = true;
  // The end of both outputs finishes the loop, not the child's exit, so a background process that
  // inherited them keeps it going.
  while (outOpen || errOpen) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      result.err += "\n(killed after " + std::to_string(seconds) + " s)";
      break;
    }
    // Rebuilt each round, so that streams already closed drop out.
    pollfd fds[3];
    nfds_t count = 0;
    if (outOpen) fds[count++] = {out, POLLIN, 0};
    if (errOpen) fds[count++] = {err, POLLIN, 0};
    if (inFd >= 0) fds[count++] = {inFd, POLLOUT, 0};
    // A failed poll leaves revents unset, hence the retry; the 200 ms bound how late the deadline
    // is noticed.
    if (poll(fds, count, 200) < 0) continue;
    for (nfds_t i = 0; i < count; ++i) {
      // A hang-up or error also sets revents without POLLIN; the read below then returns 0 or less
      // and marks the stream as ended.
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == inFd) {
        const ssize_t n = write(inFd, input.data() + written, input.size() - written);
        if (n > 0) written += static_cast<std::size_t>(n);
        // A write may take only part: of 100000 bytes a pipe with 65536 free takes at most that
        // many, and the rest follows in later rounds. A failed write ends the feeding without
        // failing the run.
        if (n < 0 || written == input.size()) {
          close(inFd);
          inFd = -1;
        }
        continue;
      }
      char chunk[65536];
      const ssize_t n = read(fds[i].fd, chunk, sizeof chunk);
      const bool isOut = fds[i].fd == out;
      if (n <= 0) {
        (isOut ? outOpen : errOpen) = false;
      } else {
        (isOut ? result.out : result.err).append(chunk, static_cast<std::size_t>(n));
      }
    }
  }
  // Still open when the outputs ended, or the time ran out, before the input was used up.
  if (inFd >= 0) close(inFd);
  close(out);
  close(err);
  int status = 0;
  waitpid(pid, &status, 0);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

}  // namespace larkspur::testing
