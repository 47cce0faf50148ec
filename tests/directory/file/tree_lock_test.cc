/*
 * Checks that several processes can work on one LDIF tree at once, and that the lock behind this
 * shares, excludes and is let go as it should. The multi-process tests fork children that open
 * their own store on the fixture's path and talk to the parent through pipes. Children leave by
 * _exit with a distinct code per failing step, which the parent collects with waitpid. The parent
 * then reopens the tree and compares what it holds with what was reported. The remaining test
 * drives the lock directly, using flock on a second descriptor as the rival.
 */
#include "directory/file/ldif_store.h"
#include "directory/file/tree_lock.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "directory/nwds_codes.h"
#include "pc/disk_interface.h"
#include "support/store_workload.h"
#include "support/tree_fixture.h"

namespace larkspur {
namespace {

using testing::kUsers;
using testing::TreeFixture;

constexpr int kProcesses = 4;
constexpr int kEach = 300;  // values each process adds

// One of the processes: adds its own kEach values (from its own attribute's range), folding
// or reopening now and then, and races the others for one "Login Script" value on every user,
// reporting each one it wins.
[[noreturn]] void RunWriter(const std::string& path, int process, int report) {
  std::string error;
  auto store = OpenLdifStore(path, &error);
  if (store == nullptr) {
    std::fprintf(stderr, "process %d: %s\n", process, error.c_str());
    _exit(2);
  }
  for (int i = 0; i < kEach; ++i) {
    AclChange change;
    // Gives each process its own block of value numbers: process 0 starts at 0, process 1 at
    // kUsers * kUsers. The blocks stay apart as long as kEach is at most kUsers * kUsers, and the
    // parent uses the same formula to look the values up.
    const int g = process * kUsers * kUsers + i;
    EntryId id = 0;
    if (store->LookUp(testing::WorkloadUser(testing::WorkloadValue(g, &change)), &id) != 0)
      _exit(3);
    if (store->Modify(id, {change}) != 0) _exit(4);
    if (i % kUsers == 0) {
      AclChange race;
      race.value.protectedAttrName = "Login Script";
      race.value.specialSubject = "[Public]";
      // Privileges differ per process (1 to 4), so the rivals' values are not identical, yet all
      // but the first are expected to be refused as duplicates.
      race.value.privileges = static_cast<std::uint32_t>(process + 1);
      const int user = i / kUsers;
      if (store->LookUp(testing::WorkloadUser(user), &id) != 0) _exit(5);
      const NWDSCCODE ccode = store->Modify(id, {race});
      // An int is far below PIPE_BUF, so reports from different processes cannot interleave in the
      // shared pipe.
      if (ccode == 0 && write(report, &user, sizeof user) != sizeof user) _exit(6);
      if (ccode != 0 && ccode != ERR_DUPLICATE_ACL) _exit(7);
    }
    // Closes after i = 69, 139, 209 and 279, and the next round goes on using the same store
    // object.
    if (i % 70 == 69 && store->Close() != 0) _exit(8);
    // The new store is opened before the assignment destroys the old one, so for a moment this
    // process has two on the same tree.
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
  // The read loop below ends at end-of-file, which comes once no write end is open. Without this
  // close the parent would wait on itself forever. Reading before waitpid also keeps children from
  // blocking on a full pipe.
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
  // 4 * 300 = 1200: no value beyond those added may show up either.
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
  // Read while the store is still open, so an empty journal here is not the work of its closing.
  EXPECT_EQ("", tree.Dir().Read("tree.ldif.journal"));
}

TEST(TreeLock, SharesToReadExcludesToWriteAndIsKeptUntilLetGo) {
  TreeFixture tree("dn: o=A\n");
  const int fd = open(tree.Path().c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  TreeLock lock(&SystemDisk());
  ASSERT_TRUE(lock.Take(fd, false));
  EXPECT_TRUE(lock.Keeps(false));
  EXPECT_FALSE(lock.Keeps(true)) << "a shared lock does not do to write";
  // Another open file of the same tree may read at once, but not write.
  const int other = open(tree.Path().c_str(), O_RDONLY);
  EXPECT_EQ(0, flock(other, LOCK_SH | LOCK_NB));
  // The rival's shared lock has to go first, or it would stand in the way of the exclusive Take
  // below.
  flock(other, LOCK_UN);
  EXPECT_NE(0, flock(other, LOCK_EX | LOCK_NB));
  ASSERT_TRUE(lock.Take(fd, true));
  EXPECT_TRUE(lock.Keeps(true));
  EXPECT_NE(0, flock(other, LOCK_SH | LOCK_NB));
  lock.Release();
  EXPECT_FALSE(lock.Keeps(false));
  EXPECT_EQ(0, flock(other, LOCK_EX | LOCK_NB));
  close(other);
  close(fd);
  // With no file behind it (descriptor -1), taking the lock succeeds and it counts as kept, even
  // for writing.
  TreeLock nothing(&SystemDisk());
  EXPECT_TRUE(nothing.Take(-1, true));
  EXPECT_TRUE(nothing.Keeps(true));
}

TEST(TreeLock, ARunThatNeverPausesLetsAWaitingRunIn) {
  // The busy run changes the tree, or (as another user, on a journal it may only read) reads it.
  for (bool reader : {false, true}) {
    SCOPED_TRACE(reader ? "reading" : "changing");
    // Switching to another user needs root, so the reading case is skipped otherwise.
    if (reader && geteuid() != 0) continue;
    TreeFixture tree(testing::WorkloadTree());
    ASSERT_EQ(0, chmod(tree.Dir().path().c_str(), 0755));
    ASSERT_NE(nullptr, tree.Open()) << "the journal is there";
    int stop[2];
    int started[2];
    ASSERT_EQ(0, pipe(stop));
    ASSERT_EQ(0, pipe(started));
    const pid_t busy = fork();
    ASSERT_GE(busy, 0);
    if (busy == 0) {
      // Adds and removes one value over and over (or reads an ACL), never pausing, until told
      // to stop.
      close(stop[1]);
      close(started[0]);
      // Lets the loop poll for the stop byte: with none there, read returns -1 and the next round
      // runs.
      fcntl(stop[0], F_SETFL, O_NONBLOCK);
      // The group goes first, since after giving up root the process could no longer change it.
      if (reader && (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0)) {
        _exit(1);
      }
      std::string error;
      auto store = OpenLdifStore(tree.Path(), &error);
      AclChange change;
      EntryId id = 0;
      if (store == nullptr ||
          store->LookUp(testing::WorkloadUser(testing::WorkloadValue(0, &change)), &id) != 0) {
        _exit(2);
      }
      std::vector<StoredAclValue> values;
      // The first Modify adds the value, which is why round 0 removes it and odd rounds add it
      // back. The byte is sent after this first operation, so the parent starts against a run
      // already at work.
      if ((reader ? store->ReadAcl(id, &values) != ERR_NO_SUCH_ATTRIBUTE
                  : store->Modify(id, {change}) != 0) ||
          write(started[1], "x", 1) != 1) {
        _exit(3);
      }
      char byte = 0;
      for (int round = 0; read(stop[0], &byte, 1) != 1; ++round) {
        change.kind = round % 2 == 0 ? AclChange::Kind::Remove : AclChange::Kind::Add;
        if (reader ? store->ReadAcl(id, &values) == ERR_FATAL : store->Modify(id, {change}) != 0) {
          _exit(4);
        }
      }
      _exit(store->Close() == 0 ? 0 : 5);
    }
    close(stop[0]);
    close(started[1]);
    char byte = 0;
    // Should the child exit early, this returns 0 rather than blocking, because the parent has
    // closed its own write end.
    ASSERT_EQ(1, read(started[0], &byte, 1));
    // This run waits for the lock the busy one holds, and gets it while the busy one goes on.
    std::string error;
    auto store = OpenLdifStore(tree.Path(), &error);
    ASSERT_NE(store, nullptr) << error;
    AclChange change;
    EntryId id = 0;
    ASSERT_EQ(0, store->LookUp(testing::WorkloadUser(testing::WorkloadValue(1, &change)), &id));
    EXPECT_EQ(0, store->Modify(id, {change}));
    EXPECT_EQ(0, store->Close());
    int status = 0;
    // WNOHANG gives 0 while the child is still running, which shows the change went in without the
    // busy run ending.
    EXPECT_EQ(0, waitpid(busy, &status, WNOHANG)) << "the busy run was still at work";
    ASSERT_EQ(1, write(stop[1], "x", 1));
    ASSERT_EQ(busy, waitpid(busy, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
    close(stop[1]);
    close(started[0]);
    store.reset();
    auto after = OpenLdifStore(tree.Path(), &error);
    ASSERT_NE(after, nullptr) << error;
    // Looks at value 1, the parent's own; whether value 0 is present depends on the round in which
    // the busy run stopped.
    EXPECT_TRUE(testing::WorkloadPresent(after.get())[1]);
  }
}

}  // namespace
}  // namespace larkspur
