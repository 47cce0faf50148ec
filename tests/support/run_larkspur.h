#pragma once

#include <map>
#include <string>
#include <vector>

namespace larkspur::testing {

/// What one run of the built program left behind.
struct RunResult {
  int exitCode = -1;   // the exit code, or 128 + signal number
  std::string out;     // standard output
  std::string err;     // standard error
};

/// A scratch folder that is removed with the object, by the process that made it only (a child
/// that a test forks and that ends through exit leaves it to its parent).
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }
  /// Returns path() + "/" + name.
  std::string File(const std::string& name) const;
  /// Writes text into the file name inside the folder.
  void Write(const std::string& name, const std::string& text) const;
  /// Returns the text of the file name inside the folder ("" when missing).
  std::string Read(const std::string& name) const;

 private:
  std::string path_;
  int owner_;  // the process that made the folder
};

/// A started run of the built program and the ends of its standard streams.
struct StartedRun {
  int pid;  // the process
  int in;   // writes to its standard input
  int out;  // reads its standard output
  int err;  // reads its standard error (nothing comes when it goes to a file)
};

/// Feeds input to a started process's standard input (then closes it), reads its standard
/// output and standard error until both end, kills it after seconds (noted in err), closes the
/// three descriptors and waits for it. Returns what it wrote and its exit code (128 + signal).
RunResult FinishRun(int pid, int in, int out, int err, const std::string& input, int seconds);

/// Starts the built larkspur with args in folder cwd and env added to a clean environment
/// (PATH and HOME kept); standard error goes to errPath when one is given. A nonzero
/// fileSizeLimit is the run's largest file size in bytes (RLIMIT_FSIZE, SIGXFSZ ignored), so a
/// write beyond it fails as on a full disk.
StartedRun StartLarkspur(const std::vector<std::string>& args, const std::string& cwd,
                         const std::map<std::string, std::string>& env,
                         const std::string& errPath, long fileSizeLimit = 0);

/// Runs the built larkspur with args in folder cwd, standard input fed from input (then closed),
/// and env added to a clean environment (PATH and HOME kept). Times out after 60 seconds.
/// fileSizeLimit as for StartLarkspur.
RunResult RunLarkspur(const std::vector<std::string>& args, const std::string& input,
                      const std::string& cwd, const std::map<std::string, std::string>& env,
                      long fileSizeLimit = 0);

/// Runs the built larkspur with args in folder cwd on a pseudo-terminal of 80 x 25, with env as
/// its whole environment and no key typed. out holds all the terminal received (standard output
/// and standard error together). Gives up reading after 30 seconds.
RunResult RunLarkspurOnTerminal(const std::vector<std::string>& args, const std::string& cwd,
                                const std::vector<std::string>& env);

/// Returns the text of a file of the source tree (path relative to its top).
std::string SourceFile(const std::string& relativePath);

}  // namespace larkspur::testing
