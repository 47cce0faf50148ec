// Whole runs of the program on generated trees of 10,000 and 100,000 users: a subtree listing
// (-v -s -c), a grant (-s -c), a replace (-x -s -c) and a removal (-Z -s -c), standard input
// piped. Prints the time per object and the peak memory of each run, and the modifications per
// object found by comparing the tree before and after; reads follow from the ACLs, which each
// fit one chunk, so one read per object. The grant is measured against the directory client's
// own modification pass over the same tree (one NWDSModifyObject per object, in a process of
// its own). The time per object should stay flat.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "directory/nwds.h"

namespace larkspur {
namespace {

constexpr int kUsersPerContainer = 1000;
const std::string kBobValue = "#cn=Bob,o=Bench#Description";

// Each user starts with two values, so the listing has rows and the grant adds a third.
void WriteTree(const std::string& path, int users) {
  std::ofstream out(path);
  out << "dn: o=Bench\nobjectClass: Organization\n\n"
      << "dn: cn=Bob,o=Bench\nobjectClass: User\n\n";
  for (int dept = 0; dept * kUsersPerContainer < users; ++dept) {
    const std::string ou = "ou=Dept" + std::to_string(dept) + ",o=Bench";
    out << "dn: " << ou << "\nobjectClass: Organizational Unit\n\n";
    for (int i = 0; i < kUsersPerContainer && dept * kUsersPerContainer + i < users; ++i) {
      out << "dn: cn=User" << i << "," << ou << "\nobjectClass: User\n"
          << "ACL: 2#entry#cn=User" << i << "," << ou << "#Full Name\n"
          << "ACL: 1#subtree#[Public]#[Entry Rights]\n\n";
    }
  }
}

std::vector<std::string> UserNames(int users) {
  std::vector<std::string> names;
  for (int n = 0; n < users; ++n) {
    names.push_back(".User" + std::to_string(n % kUsersPerContainer) + ".Dept" +
                    std::to_string(n / kUsersPerContainer) + ".Bench");
  }
  return names;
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

struct RunFigures {
  double seconds = 0;
  long peakKb = 0;
  int exitCode = -1;
};

RunFigures RunProgram(const std::string& tree, const std::vector<std::string>& args) {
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
    std::vector<char*> argv{const_cast<char*>(LARKSPUR_BINARY)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(LARKSPUR_BINARY, argv.data());
    _exit(127);
  }
  close(input[0]);
  close(input[1]);  // no keys: the runs never wait for one
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  RunFigures figures;
  figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  figures.peakKb = usage.ru_maxrss;
  figures.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return figures;
}

// The client's own pass: one modification adding Bob's value per user, with the loading of
// the client and the folding of the tree that a run also pays for. Runs in a process of its
// own, as a run of the program does.
double ClientModificationPass(const std::string& tree, const std::vector<std::string>& names) {
  std::fflush(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid != 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::exit(1);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  setenv("LARKSPUR_DIRECTORY", tree.c_str(), 1);
  if (NWCallsInit(nullptr, nullptr) != 0) std::exit(1);
  const NWDSContextHandle context = NWDSCreateContext();
  std::uint32_t flags = DCV_TYPELESS_NAMES;
  NWDSSetContext(context, DCK_FLAGS, &flags);
  Buf_T* changes = nullptr;
  NWDSAllocBuf(DEFAULT_MESSAGE_LEN, &changes);
  char attribute[] = "Description";
  char subject[] = ".Bob.Bench";
  const AclValue value{attribute, subject, 2};
  for (const std::string& name : names) {
    NWDSInitBuf(context, DSV_MODIFY_ENTRY, changes);
    NWDSPutChange(context, changes, DS_ADD_VALUE, "ACL");
    NWDSPutAttrVal(context, changes, SYN_OBJECT_ACL, &value);
    const NWDSCCODE ccode = NWDSModifyObject(context, name.c_str(), nullptr, 0, changes);
    if (ccode != 0) {
      std::fprintf(stderr, "client pass: %s gave %d\n", name.c_str(), ccode);
      std::exit(1);
    }
  }
  NWDSFreeBuf(changes);
  NWDSFreeContext(context);
  NWFreeUnicodeTables();
  _exit(0);
}

void Print(const char* what, int users, const RunFigures& run, const std::string& modifications) {
  std::printf("%-28s %7d users  %8.2f us/object  %8.1f MB peak  exit %d  %s\n", what, users,
              run.seconds * 1e6 / users, run.peakKb / 1024.0, run.exitCode, modifications.c_str());
}

std::string PerObject(int count, int users, const char* what) {
  std::ostringstream text;
  text.precision(3);
  text << static_cast<double>(count) / users << " " << what << "/object";
  return text.str();
}

void Measure(int users) {
  char pattern[] = "/tmp/larkspur-run-bench-XXXXXX";
  const std::string dir = mkdtemp(pattern);
  const std::string tree = dir + "/tree.ldif";
  const std::string copy = dir + "/client/tree.ldif";
  std::filesystem::create_directory(dir + "/client");
  WriteTree(tree, users);
  WriteTree(copy, users);
  const std::vector<std::string> target{"-s", "-c", "-n", "User*.Bench"};
  auto with = [&target](std::vector<std::string> options) {
    options.insert(options.end(), target.begin(), target.end());
    return options;
  };

  const RunFigures listing = RunProgram(tree, with({"-v"}));
  Print("listing  -v -s -c", users, listing, "no modification");

  const double client = ClientModificationPass(copy, UserNames(users));
  std::printf("%-28s %7d users  %8.2f us/object  (%d values added)\n", "client modification pass",
              users, client * 1e6 / users, BobValues(copy, "2"));

  const RunFigures grant =
      RunProgram(tree, with({"-t", "Bob.Bench", "-a", "Description", "-r", "R"}));
  Print("grant    -s -c", users, grant, PerObject(BobValues(tree, "2"), users, "values added"));
  std::printf("%-28s %.2f x the client's pass\n", "grant cost", grant.seconds / client);

  const RunFigures replace =
      RunProgram(tree, with({"-x", "-t", "Bob.Bench", "-a", "Description", "-r", "RW"}));
  Print("replace  -x -s -c", users, replace,
        PerObject(BobValues(tree, "6"), users, "values replaced") +
            " (one chunk each: 1 read, 1 modify)");

  const int before = BobValues(tree, "6");
  const RunFigures removal = RunProgram(tree, with({"-Z", "-t", "Bob.Bench", "-a", "Description"}));
  Print("removal  -Z -s -c", users, removal,
        PerObject(before - BobValues(tree, "6"), users, "values removed"));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace larkspur

int main() {
  for (int users : {10000, 100000}) larkspur::Measure(users);
  return 0;
}
