// How many modifications to keep on their way to a directory server: a private slapd
// (scripts/slapd.sh, mdb without its flush to disk on every write) holds a generated tree of
// users with five ACL values each, and the server store walks them page by page as a run does,
// starting one grant per user and finishing the oldest once the given number are on their way.
// Prints the time per modification for each window (the walk included) and this process's own
// processor time per modification, beside the walk alone (the search pages).
// Usage: build/in_flight_bench [users] [windows...]   (default 10000; 1 4 8 16 32)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "directory/server/ldap_store.h"
#include "server_bench_tree.h"

namespace {

using larkspur::AclChange;
using larkspur::EntryId;
using larkspur::FoundEntry;
using larkspur::ModifyTicket;
using larkspur::SearchCursor;
using larkspur::TreeStore;

const std::string kSource = LARKSPUR_SOURCE_DIR;

// The processor time this process has used so far, user and system.
double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

int Shell(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

std::string EnvValue(const std::string& dir, const std::string& key) {
  std::ifstream in(dir + "/env");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(key + "='", 0) == 0) return line.substr(key.size() + 2, line.size() - key.size() - 3);
  }
  return "";
}

// Walks the users, keeping up to window grants of attribute on their way (0: the walk alone).
// Returns the seconds taken, or a negative number when a call failed.
double Walk(TreeStore* store, std::size_t window, const std::string& attribute, long* modified) {
  // Looked up again each time: a walk of many entries makes the store forget the first ones.
  EntryId users = larkspur::kRootEntry;
  if (store->LookUp({{"OU", "Users"}, {"O", "Bench"}}, &users) != 0) return -1;
  AclChange grant;
  grant.value.protectedAttrName = attribute;
  grant.value.specialSubject = "[Public]";
  grant.value.privileges = 3;
  const std::vector<AclChange> changes = {grant};
  const auto start = std::chrono::steady_clock::now();
  std::unique_ptr<SearchCursor> cursor;
  const int searched = store->Search(users, larkspur::SearchScope::Subordinates, {}, &cursor);
  if (searched != 0) {
    std::fprintf(stderr, "search: %d\n", searched);
    return -1;
  }
  std::deque<ModifyTicket> onTheirWay;
  bool failed = false;
  FoundEntry found;
  for (bool done = false;;) {
    const int next = cursor->Next(&found, &done);
    if (next != 0) {
      std::fprintf(stderr, "next: %d\n", next);
      return -1;
    }
    if (done) break;
    if (window == 0) continue;
    onTheirWay.push_back(store->StartModify(found.id, changes));
    ++*modified;
    if (onTheirWay.size() == window) {
      failed = failed || store->FinishModify(onTheirWay.front()) != 0;
      onTheirWay.pop_front();
    }
  }
  for (ModifyTicket ticket : onTheirWay) failed = failed || store->FinishModify(ticket) != 0;
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return failed ? -seconds : seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const int users = argc > 1 ? std::atoi(argv[1]) : 10000;
  std::vector<std::size_t> windows;
  for (int i = 2; i < argc; ++i) windows.push_back(static_cast<std::size_t>(std::atoi(argv[i])));
  if (windows.empty()) windows = {1, 4, 8, 16, 32};
  const char* attributes[] = {"Telephone Number", "Postal Address", "Given Name", "Surname",
                              "Email Address",    "Home Directory", "Object Class", "CN"};
  if (windows.size() > std::size(attributes)) return 2;
  char folder[] = "/tmp/larkspur-in-flight-bench-XXXXXX";
  if (mkdtemp(folder) == nullptr) return 1;
  const std::string dir = folder;
  WriteServerBenchTree(dir + "/tree.ldif", users);
  if (Shell(kSource + "/scripts/slapd.sh start " + dir + "/server --suffix o=Bench --nosync --load " +
            dir + "/tree.ldif --owner-pid " + std::to_string(getpid()) + " >/dev/null") != 0) {
    std::fprintf(stderr, "the server did not start\n");
    return 1;
  }
  larkspur::LdapSettings settings;
  settings.url = EnvValue(dir + "/server", "LDAPI_URL");
  settings.aclAttribute = "ACL";
  std::string error;
  std::unique_ptr<TreeStore> store = larkspur::OpenLdapStore(settings, &error);
  if (store == nullptr) {
    std::fprintf(stderr, "cannot open the store: %s\n", error.c_str());
    Shell(kSource + "/scripts/slapd.sh stop " + dir + "/server >/dev/null");
    return 1;
  }
  long none = 0;
  const double walk = Walk(store.get(), 0, "", &none);
  std::printf("%d users; the walk alone (search pages): %.2f s, %.1f us/object\n", users, walk,
              walk * 1e6 / users);
  std::printf("%9s %10s %16s %10s %12s\n", "in flight", "seconds", "us/modification", "speed-up",
              "client cpu us");
  double first = 0;
  for (std::size_t i = 0; i < windows.size(); ++i) {
    long modified = 0;
    const double cpu = CpuSeconds();
    const double seconds = Walk(store.get(), windows[i], attributes[i], &modified);
    const double used = CpuSeconds() - cpu;
    if (i == 0) first = seconds;
    const double taken = seconds < 0 ? -seconds : seconds;
    std::printf("%9zu %9.2fs %16.1f %9.2fx %12.1f%s\n", windows[i], taken,
                taken * 1e6 / static_cast<double>(modified), first / seconds,
                used * 1e6 / static_cast<double>(modified),
                seconds < 0 ? "  (a modification failed)" : "");
  }
  store->Close();
  Shell(kSource + "/scripts/slapd.sh stop " + dir + "/server >/dev/null");
  std::filesystem::remove_all(dir);
  return 0;
}
