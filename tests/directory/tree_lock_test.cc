/*
 * Checks that one tree file can be shared between processes. The first test forks writers that
 * modify the tree through stores of their own and report each contested value they win down a
 * pipe; the parent drains the pipe, reaps the children and reopens the tree to look for lost or
 * doubled values. The second test probes a TreeLock with flock calls on other descriptors.
 */
#include "directory/tree_lock.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "directory/disk_interface.h"
#include "directory/nwds_codes.h"
#include "store_workload.h"
#include "tree_fixture.h"

namespace larkspur {
namespace {

using testing::kUsers;
using testing::TreeFixture;

constexpr int kProcesses = 4;
// Must be at most kUsers * kUsers, or the ranges in RunWriter overlap, and no multiple of kUsers,
// or the last user checked for a raced value has had no race.
constexpr int kEach = 300;  // values each process adds

// One of the processes: adds its own kEach values (from its own attribute's range), folding
// or reopening now and then, and races the others for one "Login Script" value on every user,
// reporting each one it wins.
[[noreturn]] void RunWriter(const std::string& path, int process, int report) {
  std::string error;
  auto store = OpenLdifStore(path, &error);
  if (store == nullptr) _exit(2);
  for (int i = 0; i < kEach; ++i) {
    AclChange change;
    const int g = process * kUsers * kUsers + i;
    EntryId id = 0;
    if (store->LookUp(testing::WorkloadUser(testing::WorkloadValue(g, &change)), &id) != 0)
      _exit(3);
    if (store->Modify(id, {change}) != 0) _exit(4);
    if (i % kUsers == 0) {
      AclChange race;
      race.value.protectedAttrName = "Login Script";
      race.value.specialSubject = "[Public]";
      // The privileges differ between processes, yet a later writer must still get
      // ERR_DUPLICATE_ACL: the attribute and subject alone decide what counts as the same value.
      race.value.privileges = static_cast<std::uint32_t>(process + 1);
      const int user = i / kUsers;
      if (store->LookUp(testing::WorkloadUser(user), &id) != 0) _exit(5);
      const NWDSCCODE ccode = store->Modify(id, {race});
      if (ccode == 0 && write(report, &user, sizeof user) != sizeof user) _exit(6);
      if (ccode != 0 && ccode != ERR_DUPLICATE_ACL) _exit(7);
    }
    if (i % 70 == 69 && store->Close() != 0) _exit(8);
    // The new store is opened before the assignment lets go of the old one, so for a moment this
    // process has the tree open twice.
    if (i % 110 == 109) store = OpenLdifStore(path, &error);
    if (store == nullptr) _exit(9);
  }
  _exit(store->Close() == 0 ? 0 : 10);
}

TEST(TreeLock, ProcessesModifyingOneTreeAtOnceLoseNoChange) {
  TreeFixture tree(testing::WorkloadTree());
  int fds[2];
  ASSERT_EQ(0, pipe(fds));
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(fds[0]);
      RunWriter(tree.Path(), p, fds[1]);
    }
    children.push_back(child);
  }
  // The parent must drop its own write end, or the read loop below would never see end of file.
  // Reading before waitpid also keeps writers from blocking for good on a full pipe.
  close(fds[1]);
  std::vector<int> wins(kUsers, 0);
  int user = 0;
  while (read(fds[0], &user, sizeof user) == sizeof user) ++wins[user];
  close(fds[0]);
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
  }
  std::string error;
  auto store = OpenLdifStore(tree.Path(), &error);
  ASSERT_NE(store, nullptr) << error;
  const std::vector<bool> present = testing::WorkloadPresent(store.get());
  for (int p = 0; p < kProcesses; ++p) {
    for (int i = 0; i < kEach; ++i) ASSERT_TRUE(present[p * kUsers * kUsers + i]) << p << " " << i;
  }
  EXPECT_EQ(kProcesses * kEach, std::count(present.begin(), present.end(), true));
  // Each raced value went to exactly one process, and the tree holds that one.
  for (int u = 0; u < kEach / kUsers + 1; ++u) {
    SCOPED_TRACE(u);
    EXPECT_EQ(1, wins[u]);
    EntryId id = 0;
    ASSERT_EQ(0, store->LookUp(testing::WorkloadUser(u), &id));
    std::vector<StoredAclValue> values;
    ASSERT_EQ(0, store->ReadAcl(id, &values));
    EXPECT_EQ(1, std::count_if(values.begin(), values.end(), [](const StoredAclValue& v) {
                return v.protectedAttrName == "Login Script";
              }));
  }
  EXPECT_EQ("", tree.Dir().Read("tree.ldif.journal"));
}

// An flock belongs to the open file, so a second open() in the same process conflicts just as
// another process would. LOCK_NB turns a wait into a failure.
TEST(TreeLock, SharesToReadAndExcludesToWrite) {
  TreeFixture tree("dn: o=A\n");
  const int fd = open(tree.Path().c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  {
    TreeLock reading(&SystemDisk(), fd, false);
    ASSERT_TRUE(reading.Held());
    // Another open file of the same tree may read at once, but not write.
    const int other = open(tree.Path().c_str(), O_RDONLY);
    EXPECT_EQ(0, flock(other, LOCK_SH | LOCK_NB));
    flock(other, LOCK_UN);
    EXPECT_NE(0, flock(other, LOCK_EX | LOCK_NB));
    close(other);
  }
  // fd is still open here, so this exclusive lock succeeds only because the TreeLock let go at the
  // end of its scope.
  const int other = open(tree.Path().c_str(), O_RDONLY);
  EXPECT_EQ(0, flock(other, LOCK_EX | LOCK_NB));
  close(other);
  close(fd);
  // With no descriptor to lock, -1 counts as held even for writing.
  EXPECT_TRUE(TreeLock(&SystemDisk(), -1, true).Held());
}

}  // namespace
}  // namespace larkspur
