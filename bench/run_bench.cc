// Whole runs of the program on generated trees of 10,000, 100,000 and 1,000,000 users with five
// ACL values each, standard input piped: a grant (-s -c), a replace (-x -s -c), a removal
// (-Z -s -c) and a listing (-v -s -c). Each is measured against a copy of the tree file with an
// fsync (read it, write it to a new file, flush it), the disk's limit for a run that rewrites
// the file. Prints for each the time, its ratio to the copy, the time per object, the system
// calls per object (counted by the kernel in a second run on a copy of the same tree) and the
// peak memory, also as a multiple of the tree file's size.
//
// Usage: run_bench [users ...]   (default: 10000 100000 1000000)
//        run_bench --write path users   (only writes such a tree, for a profiler's runs)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kUsersPerContainer = 1000;
const std::string kBobValue = "#cn=Bob,o=Bench#Description";

// Users look like the sample tree's: two classes, a surname, a telephone number, and five ACL
// values (two naming the user itself).
void WriteTree(const std::string& path, int users) {
  std::string text =
      "version: 1\n\n"
      "dn: o=Bench\nobjectClass: Organization\no: Bench\n"
      "ACL: 31#subtree#cn=Admin,o=Bench#[Entry Rights]\n\n"
      "dn: cn=Admin,o=Bench\nobjectClass: User\ncn: Admin\nsn: Administrator\n\n"
      "dn: cn=Bob,o=Bench\nobjectClass: User\ncn: Bob\nsn: Builder\n\n"
      "dn: cn=Helpdesk,o=Bench\nobjectClass: groupOfNames\ncn: Helpdesk\n\n";
  std::ofstream out(path, std::ios::binary);
  char number[16];
  for (int dept = 0; dept * kUsersPerContainer < users; ++dept) {
    const std::string ou = "ou=Dept" + std::to_string(dept) + ",o=Bench";
    text += "dn: " + ou + "\nobjectClass: organizationalUnit\nou: Dept" + std::to_string(dept) +
            "\nACL: 3#subtree#cn=Helpdesk,o=Bench#[Entry Rights]\n\n";
    for (int i = 0; i < kUsersPerContainer && dept * kUsersPerContainer + i < users; ++i) {
      std::snprintf(number, sizeof number, "%06d", dept * kUsersPerContainer + i);
      const std::string dn = std::string("cn=User") + number + "," + ou;
      text += "dn: " + dn + "\nobjectClass: inetOrgPerson\nobjectClass: organizationalPerson\n" +
              "cn: User" + number + "\nsn: Surname" + number + "\ntelephoneNumber: +1 555 " +
              number + "\nACL: 2#entry#" + dn + "#Full Name\nACL: 6#entry#" + dn +
              "#Login Script\nACL: 3#subtree#cn=Admin,o=Bench#[SMS Rights]\n" +
              "ACL: 1#subtree#[Public]#[Entry Rights]\n" +
              "ACL: 2#entry#cn=Helpdesk,o=Bench#Telephone Number\n\n";
    }
    if (text.size() > (8u << 20)) {
      out << text;
      text.clear();
    }
  }
  out << text;
}

// Returns how many ACL lines of the tree file give Bob rights to Description with privileges.
int BobValues(const std::string& path, const std::string& privileges) {
  std::ifstream in(path);
  const std::string wanted = "ACL: " + privileges + "#";
  int count = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(wanted, 0) == 0 && line.find(kBobValue) != std::string::npos) ++count;
  }
  return count;
}

double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The disk's limit: read the tree file, write it to a new file, flush it. The best of three.
double CopyWithFsync(const std::string& path) {
  double best = 1e9;
  for (int round = 0; round < 3; ++round) {
    const std::string copy = path + ".copy";
    const auto start = std::chrono::steady_clock::now();
    const int in = open(path.c_str(), O_RDONLY);
    struct stat st;
    if (in < 0 || fstat(in, &st) != 0) std::exit(1);
    std::string text(static_cast<std::size_t>(st.st_size), '\0');
    if (read(in, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::exit(1);
    close(in);
    const int out = open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (out < 0 || write(out, text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
        fsync(out) != 0 || close(out) != 0) {
      std::exit(1);
    }
    best = std::min(best, Since(start));
    unlink(copy.c_str());
  }
  return best;
}

struct RunFigures {
  double seconds = 0;
  long peakKb = 0;
  int exitCode = -1;
  long syscalls = -1;  // -1 when they could not be counted
};

// Runs the program on tree with args, standard input an empty pipe and output thrown away;
// under counter (a command prefix) when one is given.
RunFigures RunProgram(const std::string& tree, const std::vector<std::string>& args,
                      const std::vector<std::string>& counter = {}) {
  int input[2];
  if (pipe(input) != 0) std::exit(1);
  std::fflush(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(input[0], 0);
    close(input[0]);
    close(input[1]);
    const int sink = open("/dev/null", O_WRONLY);
    dup2(sink, 1);
    dup2(sink, 2);
    if (chdir(std::filesystem::path(tree).parent_path().c_str()) != 0) _exit(126);
    setenv("LARKSPUR_DIRECTORY", tree.c_str(), 1);
    std::vector<std::string> words = counter;
    words.push_back(LARKSPUR_BINARY);
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(input[0]);
  close(input[1]);  // no keys: the runs never wait for one
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  RunFigures figures;
  figures.seconds = Since(start);
  figures.peakKb = usage.ru_maxrss;
  figures.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return figures;
}

// Counts the system calls of the same run on a copy of the tree as it is now: the kernel's
// count through perf when it has one, else strace's.
long CountSystemCalls(const std::string& tree, const std::vector<std::string>& args) {
  const std::string dir = std::filesystem::path(tree).parent_path().string() + "/counted";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directory(dir);
  const std::string copy = dir + "/tree.ldif";
  std::filesystem::copy_file(tree, copy);
  const std::string journal = tree + ".journal";
  if (std::filesystem::exists(journal)) std::filesystem::copy_file(journal, copy + ".journal");
  const std::string counts = dir + "/counts";
  long calls = -1;
  const RunFigures perf = RunProgram(
      copy, args, {"perf", "stat", "-x", ",", "-o", counts, "-e", "raw_syscalls:sys_enter", "--"});
  std::ifstream in(counts);
  for (std::string line; perf.exitCode == 0 && std::getline(in, line);) {
    if (line.find("raw_syscalls:sys_enter") != std::string::npos) calls = std::atol(line.c_str());
  }
  if (calls < 0) {
    std::filesystem::remove(copy);
    std::filesystem::copy_file(tree, copy);
    const RunFigures strace = RunProgram(copy, args, {"strace", "-c", "-f", "-o", counts});
    std::ifstream again(counts);
    for (std::string line; strace.exitCode == 0 && std::getline(again, line);) {
      // The total line: "100.00  time  usecs  calls  errors  total".
      if (line.find(" total") != std::string::npos) {
        long fields[4] = {0, 0, 0, 0};
        double percent = 0, seconds = 0;
        if (std::sscanf(line.c_str(), "%lf %lf %ld %ld", &percent, &seconds, &fields[0],
                        &fields[1]) >= 4) {
          calls = fields[1];
        }
      }
    }
  }
  std::filesystem::remove_all(dir);
  return calls;
}

void Measure(int users) {
  char pattern[] = "/tmp/larkspur-run-bench-XXXXXX";
  const std::string dir = mkdtemp(pattern);
  const std::string tree = dir + "/tree.ldif";
  WriteTree(tree, users);
  const double fileMb = static_cast<double>(std::filesystem::file_size(tree)) / (1 << 20);
  const double copy = CopyWithFsync(tree);
  std::printf("\n%d users, tree file %.1f MB: copy with fsync %.3f s (%.2f us/object)\n", users,
              fileMb, copy, copy * 1e6 / users);
  std::printf("%-18s %8s %7s %10s %13s %9s %7s  %s\n", "run", "seconds", "x copy", "us/object",
              "calls/object", "peak MB", "x file", "check");
  const std::vector<std::string> target{"-s", "-c", "-n", "User*.Bench"};
  struct Run {
    const char* what;
    std::vector<std::string> options;
  };
  const Run kRuns[] = {
      {"grant    -s -c", {"-t", "Bob.Bench", "-a", "Description", "-r", "R"}},
      {"replace  -x -s -c", {"-x", "-t", "Bob.Bench", "-a", "Description", "-r", "RW"}},
      {"removal  -Z -s -c", {"-Z", "-t", "Bob.Bench", "-a", "Description"}},
      {"listing  -v -s -c", {"-v"}},
  };
  for (const Run& run : kRuns) {
    std::vector<std::string> args = run.options;
    args.insert(args.end(), target.begin(), target.end());
    const long calls = CountSystemCalls(tree, args);
    const RunFigures figures = RunProgram(tree, args);
    std::string check;
    if (run.options[0] == "-t") check = std::to_string(BobValues(tree, "2")) + " granted";
    if (run.options[0] == "-x") check = std::to_string(BobValues(tree, "6")) + " replaced";
    if (run.options[0] == "-Z") check = std::to_string(BobValues(tree, "6")) + " left";
    if (figures.exitCode != 0) check += " exit " + std::to_string(figures.exitCode);
    const double peakMb = figures.peakKb / 1024.0;
    std::printf("%-18s %8.3f %7.2f %10.2f %13.2f %9.1f %7.2f  %s\n", run.what, figures.seconds,
                figures.seconds / copy, figures.seconds * 1e6 / users,
                calls < 0 ? -1.0 : static_cast<double>(calls) / users, peakMb, peakMb / fileMb,
                check.c_str());
  }
  std::filesystem::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--write") {
    WriteTree(argv[2], std::atoi(argv[3]));
    return 0;
  }
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {10000, 100000, 1000000};
  for (int users : sizes) Measure(users);
  return 0;
}
