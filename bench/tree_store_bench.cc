// Measures the LDIF tree store on generated trees of growing size: open, search of the whole
// subtree, reading every ACL, one modification per object, and close (which folds the journal
// into the tree file). Prints the time per object of each step and the peak memory against the
// file size. Each size runs in a process of its own so that its peak memory is its own.
//
//   tree_store_bench [objects ...]    (default: 1000 10000 100000 1000000)

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "directory/file/ldif_store.h"
#include "directory/rules/tree_store.h"

namespace {

using larkspur::AclChange;
using larkspur::EntryId;
using larkspur::StoredAclValue;

constexpr int kPerContainer = 1000;

// Writes a tree of about objects entries: o=Bench, an admin, containers of kPerContainer users,
// each with about five ACL values.
long WriteTree(const std::string& path, long objects) {
  std::FILE* out = std::fopen(path.c_str(), "w");
  if (out == nullptr) return -1;
  std::fprintf(out,
               "version: 1\n\ndn: o=Bench\nobjectClass: Organization\no: Bench\n"
               "ACL: 31#subtree#cn=Admin,o=Bench#[Entry Rights]\n\n"
               "dn: cn=Admin,o=Bench\nobjectClass: User\ncn: Admin\n\n");
  long written = 2;
  for (long c = 0; written < objects; ++c) {
    std::fprintf(out,
                 "dn: ou=C%ld,o=Bench\nobjectClass: Organizational Unit\nou: C%ld\n"
                 "ACL: 15#subtree#cn=Admin,o=Bench#[Entry Rights]\n\n",
                 c, c);
    ++written;
    for (int u = 0; u < kPerContainer && written < objects; ++u, ++written) {
      std::fprintf(
          out,
          "dn: cn=User%d,ou=C%ld,o=Bench\nobjectClass: inetOrgPerson\ncn: User%d\nsn: Bench\n"
          "ACL: 2#entry#cn=User%d,ou=C%ld,o=Bench#Full Name\n"
          "ACL: 6#entry#cn=User%d,ou=C%ld,o=Bench#Login Script\n"
          "ACL: 1#subtree#[Public]#Description\n"
          "ACL: 3#subtree#ou=C%ld,o=Bench#Telephone Number\n"
          "ACL: 3#subtree#cn=Admin,o=Bench#[SMS Rights]\n\n",
          u, c, u, u, c, u, c, c);
    }
  }
  std::fclose(out);
  return written;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

long FileSize(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "r");
  if (f == nullptr) return -1;
  std::fseek(f, 0, SEEK_END);
  const long size = std::ftell(f);
  std::fclose(f);
  return size;
}

int Measure(const std::string& path, long objects) {
  const long fileSize = FileSize(path);
  auto start = std::chrono::steady_clock::now();
  std::string error;
  auto store = larkspur::OpenLdifStore(path, &error);
  if (store == nullptr) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const double open = Seconds(start);

  start = std::chrono::steady_clock::now();
  EntryId base = 0;
  if (store->LookUp({{"", "Bench"}}, &base) != 0) return 2;
  // The search gives names; each is looked up once to read and change it by id.
  std::vector<EntryId> found;
  std::unique_ptr<larkspur::SearchCursor> cursor;
  if (store->Search(base, larkspur::SearchScope::Subtree, {}, &cursor) != 0) return 3;
  for (bool done = false;;) {
    larkspur::FoundEntry entry;
    if (cursor->Next(&entry, &done) != 0) return 3;
    if (done) break;
    EntryId id = 0;
    if (store->LookUp(entry.name, &id) != 0) return 3;
    found.push_back(id);
  }
  const double search = Seconds(start);

  start = std::chrono::steady_clock::now();
  std::size_t values = 0;
  std::vector<StoredAclValue> acl;
  for (EntryId id : found) {
    if (store->ReadAcl(id, &acl) == 0) values += acl.size();
  }
  const double read = Seconds(start);

  start = std::chrono::steady_clock::now();
  AclChange change;
  change.value.protectedAttrName = "Title";
  change.value.subject = {{"", "Admin"}, {"", "Bench"}};
  change.value.privileges = 7;
  for (EntryId id : found) {
    if (store->Modify(id, {change}) != 0) return 4;
  }
  const double modify = Seconds(start);

  start = std::chrono::steady_clock::now();
  if (store->Close() != 0) return 5;
  const double close = Seconds(start);

  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const double peak = static_cast<double>(usage.ru_maxrss) * 1024.0;
  const double n = static_cast<double>(found.size());
  std::printf(
      "%9ld objects %8.1f MB file %7zu values | us/object: open %6.2f  search %5.2f  read %6.2f"
      "  modify %6.2f  close %6.2f | open %6.3f s  modify/(open+close) %4.2f | peak %7.1f MB = "
      "%4.2f x file\n",
      objects, fileSize / 1e6, values, open / n * 1e6, search / n * 1e6, read / n * 1e6,
      modify / n * 1e6, close / n * 1e6, open, modify / (open + close), peak / 1e6,
      peak / fileSize);
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<long> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atol(argv[i]));
  if (sizes.empty()) sizes = {1000, 10000, 100000, 1000000};
  char folder[] = "/tmp/larkspur-bench-XXXXXX";
  if (mkdtemp(folder) == nullptr) return 1;
  int failures = 0;
  for (long objects : sizes) {
    const std::string path = std::string(folder) + "/tree.ldif";
    if (WriteTree(path, objects) < 0) return 1;
    const pid_t child = fork();
    if (child == 0) _exit(Measure(path, objects));
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "%ld objects: failed (%d)\n", objects, status);
      ++failures;
    }
    unlink(path.c_str());
    unlink(larkspur::JournalPathFor(path).c_str());
  }
  rmdir(folder);
  return failures == 0 ? 0 : 1;
}
