#include "directory/change_journal.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "directory/ldif_store.h"
#include "store_workload.h"
#include "tree_fixture.h"

namespace larkspur {
namespace {

using testing::kValues;
using testing::TreeFixture;

const TreeIdentity kTree{1, 2, 3, 4, 5};

std::string Record(const std::string& dn, const std::string& value) {
  std::string text;
  EXPECT_TRUE(AppendJournalRecord(&text, JournalRecord{dn, {{AclChange::Kind::Add, value}}}));
  return text;
}

TEST(ScanJournal, ReadsWholeRecordsAndLeavesATornOneForLater) {
  const std::string first = Record("cn=Bob,o=Acme", "1#subtree#[Public]#Title");
  const std::string second = Record("cn=Bob,o=Acme", "2#subtree#[Root]#Title");
  const std::string text = JournalHeader(kTree) + first + second;
  struct Case {
    std::size_t length;  // bytes of text the journal holds
    std::size_t records;
    std::size_t end;
  };
  const std::size_t header = JournalHeader(kTree).size();
  const Case kCases[] = {
      {text.size(), 2, text.size()},
      {text.size() - 1, 1, header + first.size()},  // the second lacks its empty line
      {header + first.size() + 5, 1, header + first.size()},
      {header + 3, 0, header},
      {header, 0, header},
      {5, 0, 0},  // even the header is torn
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.length);
    JournalScan scan;
    ScanJournal(std::string_view(text).substr(0, c.length), true, kTree, &scan);
    EXPECT_FALSE(scan.stale);
    EXPECT_EQ(c.records, scan.records.size());
    EXPECT_EQ(c.end, scan.end);
  }
  JournalScan scan;
  ScanJournal(text, true, kTree, &scan);
  ASSERT_EQ(2u, scan.records.size());
  EXPECT_EQ("cn=Bob,o=Acme", scan.records[1].dn);
  EXPECT_EQ("2#subtree#[Root]#Title", scan.records[1].changes[0].text);
  EXPECT_FALSE(scan.folding);
  // From the middle: no header expected.
  ScanJournal(second, false, kTree, &scan);
  EXPECT_EQ(1u, scan.records.size());
  // A fold's marker after the records is whole and says that a fold began.
  const std::string marked = second + std::string(FoldMarker());
  ScanJournal(marked, false, kTree, &scan);
  EXPECT_EQ(1u, scan.records.size());
  EXPECT_TRUE(scan.folding);
  EXPECT_EQ(marked.size(), scan.end);
}

TEST(ScanJournal, StopsAtDamageAndKnowsAnotherTreesJournal) {
  const std::string good = Record("cn=Bob,o=Acme", "1#subtree#[Public]#Title");
  JournalScan scan;
  ScanJournal(JournalHeader(TreeIdentity{9, 9, 9, 9, 9}) + good, true, kTree, &scan);
  EXPECT_TRUE(scan.stale);
  EXPECT_TRUE(scan.records.empty());
  // Zeros where a crash left a hole, then a record: nothing after the damage is taken.
  const std::string damaged = JournalHeader(kTree) + good + std::string(8, '\0') + "\n\n" + good;
  ScanJournal(damaged, true, kTree, &scan);
  EXPECT_FALSE(scan.stale);
  EXPECT_EQ(1u, scan.records.size());
  EXPECT_EQ(JournalHeader(kTree).size() + good.size(), scan.end);
}

TEST(ChangeJournal, ReplaysOnlyWholeRecordsAndDropsAJournalAlreadyFolded) {
  TreeFixture tree(testing::WorkloadTree());
  AclChange change;
  const int user = testing::WorkloadValue(0, &change);
  {
    auto store = tree.Open();
    ASSERT_NE(store, nullptr);
    EntryId id = 0;
    ASSERT_EQ(0, store->LookUp(testing::WorkloadUser(user), &id));
    ASSERT_EQ(0, store->Modify(id, {change}));
  }
  const std::string journal = tree.Dir().Read("tree.ldif.journal");
  // A torn record after a whole one: the whole one counts, the torn one goes.
  tree.Dir().Write("tree.ldif.journal",
                   journal + "dn: cn=U1,o=Acme\nchangetype: modify\nadd: ACL\nACL: 1#sub");
  {
    auto store = tree.Open();
    ASSERT_NE(store, nullptr);
    const std::vector<bool> present = testing::WorkloadPresent(store.get());
    EXPECT_EQ(1, std::count(present.begin(), present.end(), true));
  }
  EXPECT_EQ("", tree.Dir().Read("tree.ldif.journal"));
  // A run that died between writing the new tree and emptying the journal: the tree holds the
  // change already, and the journal names the tree it was written for.
  tree.Dir().Write("tree.ldif.journal", journal);
  auto store = tree.Open();
  ASSERT_NE(store, nullptr);
  const std::vector<bool> present = testing::WorkloadPresent(store.get());
  EXPECT_EQ(1, std::count(present.begin(), present.end(), true));
  EXPECT_TRUE(present[0]);
}

TEST(ChangeJournal, AJournalOfAnotherTreeFileIsNeverApplied) {
  TreeFixture tree(testing::WorkloadTree());
  const std::string stale = JournalHeader(TreeIdentity{1, 2, 0, 0, 0}) +
                            Record("cn=U1,o=Acme", "1#subtree#cn=U0,o=Acme#Title");
  tree.Dir().Write("tree.ldif.journal", stale);
  // A run that cannot change the tree passes over it and leaves it.
  ASSERT_EQ(0, chmod(tree.Path().c_str(), 0444));
  {
    auto store = tree.Open();
    ASSERT_NE(store, nullptr);
    EXPECT_EQ("-603", testing::AclLines(store.get(), "U1.Acme"));
    EXPECT_EQ(0, store->Close());
  }
  EXPECT_EQ(stale, tree.Dir().Read("tree.ldif.journal"));
  // A run that can empties it.
  ASSERT_EQ(0, chmod(tree.Path().c_str(), 0644));
  auto store = tree.Open();
  ASSERT_NE(store, nullptr);
  EXPECT_EQ("-603", testing::AclLines(store.get(), "U1.Acme"));
  EXPECT_EQ(0, store->Close());
  EXPECT_EQ("", tree.Dir().Read("tree.ldif.journal"));
  EXPECT_EQ(testing::WorkloadTree(), tree.Text());
}

TEST(ChangeJournal, ARunThatOutlivesAFoldDyingHalfwayLosesNothing) {
  TreeFixture tree(testing::WorkloadTree());
  auto store = tree.Open();
  ASSERT_NE(store, nullptr);
  AclChange first, second;
  EntryId id = 0;
  ASSERT_EQ(0, store->LookUp(testing::WorkloadUser(testing::WorkloadValue(0, &first)), &id));
  ASSERT_EQ(0, store->Modify(id, {first}));
  // Another run folds: it marks the journal, puts the new tree in place, and dies before it
  // replaces the journal.
  const std::string journal = tree.Dir().Read("tree.ldif.journal");
  tree.Dir().Write("tree.ldif.journal", journal + std::string(FoldMarker()));
  std::string folded = testing::WorkloadTree();
  const std::string entry = "dn: cn=U0,o=Acme\nobjectClass: User\n";
  folded.replace(folded.find(entry), entry.size(), entry + "ACL: 1#subtree#cn=U0,o=Acme#Title\n");
  tree.Dir().Write("folded.ldif", folded);
  ASSERT_EQ(0, rename(tree.Dir().File("folded.ldif").c_str(), tree.Path().c_str()));
  // This run goes on, and its next change must not land in the journal of the old tree file.
  ASSERT_EQ(0, store->LookUp(testing::WorkloadUser(testing::WorkloadValue(1, &second)), &id));
  ASSERT_EQ(0, store->Modify(id, {second}));
  auto again = tree.Open();
  ASSERT_NE(again, nullptr);
  const std::vector<bool> present = testing::WorkloadPresent(again.get());
  EXPECT_TRUE(present[0]);
  EXPECT_TRUE(present[1]);
  EXPECT_EQ(2, std::count(present.begin(), present.end(), true));
}

TEST(ChangeJournal, ALongJournalIsReadPieceByPiece) {
  // More than the few megabytes read at a time, with records across every boundary.
  TreeFixture tree(testing::WorkloadTree());
  struct stat st;
  ASSERT_EQ(0, stat(tree.Path().c_str(), &st));
  std::string journal = JournalHeader(IdentityOf(st));
  JournalRecord churn{"cn=U3,o=Acme",
                      {{AclChange::Kind::Add, "7#subtree#[Public]#Description"},
                       {AclChange::Kind::Remove, "7#subtree#[Public]#Description"}}};
  while (journal.size() < (9u << 20)) ASSERT_TRUE(AppendJournalRecord(&journal, churn));
  for (int g = 0; g < testing::kUsers; ++g) {
    AclChange change;
    const int user = testing::WorkloadValue(g, &change);
    journal += Record("cn=U" + std::to_string(user) + ",o=Acme",
                      std::to_string(change.value.privileges) + "#subtree#cn=U" +
                          change.value.subject[0].value.substr(1) + ",o=Acme#Title");
  }
  tree.Dir().Write("tree.ldif.journal", journal);
  auto store = tree.Open();
  ASSERT_NE(store, nullptr);
  const std::vector<bool> present = testing::WorkloadPresent(store.get());
  EXPECT_EQ(testing::kUsers, std::count(present.begin(), present.end(), true));
  for (int g = 0; g < testing::kUsers; ++g) EXPECT_TRUE(present[g]) << g;
  EXPECT_EQ(std::string::npos, tree.Text().find("Description"));
}

TEST(ChangeJournal, ChangesWaitingSurviveATouchOfTheTreeFile) {
  TreeFixture tree(testing::WorkloadTree());
  AclChange change;
  const int user = testing::WorkloadValue(0, &change);
  {
    auto store = tree.Open();
    ASSERT_NE(store, nullptr);
    EntryId id = 0;
    ASSERT_EQ(0, store->LookUp(testing::WorkloadUser(user), &id));
    ASSERT_EQ(0, store->Modify(id, {change}));
  }
  const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(0, utimensat(AT_FDCWD, tree.Path().c_str(), times, 0));
  auto store = tree.Open();
  ASSERT_NE(store, nullptr);
  EXPECT_TRUE(testing::WorkloadPresent(store.get())[0]);
}

// The child of the kill test: adds workload values from start on, telling the parent of each
// success through the pipe, now and then folding the journal, until it is killed.
[[noreturn]] void ModifyUntilKilled(const std::string& path, int start, int report) {
  std::string error;
  auto store = OpenLdifStore(path, &error);
  if (store == nullptr) _exit(2);
  for (int g = start; g < kValues; ++g) {
    AclChange change;
    EntryId id = 0;
    if (store->LookUp(testing::WorkloadUser(testing::WorkloadValue(g, &change)), &id) != 0)
      _exit(3);
    if (store->Modify(id, {change}) != 0) _exit(4);
    if (write(report, &g, sizeof g) != sizeof g) _exit(5);
    if (g % 97 == 0 && store->Close() != 0) _exit(6);
  }
  _exit(0);
}

TEST(ChangeJournal, EverySuccessSurvivesSigkillAtAnyMoment) {
  TreeFixture tree(testing::WorkloadTree());
  std::mt19937 random(std::random_device{}());
  int next = 0;  // the first value not yet known to be in the tree
  for (int round = 0; round < 40 && next < kValues - 500; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    int fds[2];
    ASSERT_EQ(0, pipe(fds));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(fds[0]);
      ModifyUntilKilled(tree.Path(), next, fds[1]);
    }
    close(fds[1]);
    std::this_thread::sleep_for(std::chrono::microseconds(2000 + random() % 25000));
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended early with " << WEXITSTATUS(status);
    int reported = next;
    int g = 0;
    while (read(fds[0], &g, sizeof g) == sizeof g) {
      EXPECT_EQ(reported, g);
      reported = g + 1;
    }
    close(fds[0]);
    std::string error;
    auto store = OpenLdifStore(tree.Path(), &error);
    ASSERT_NE(store, nullptr) << error;
    const std::vector<bool> present = testing::WorkloadPresent(store.get());
    for (int v = 0; v < reported; ++v) ASSERT_TRUE(present[v]) << "value " << v << " was lost";
    // The one in flight may have made it; nothing after it can have.
    for (int v = reported + 1; v < kValues; ++v) ASSERT_FALSE(present[v]) << "value " << v;
    next = present[reported] ? reported + 1 : reported;
  }
  EXPECT_GT(next, 100) << "the child got too little done to test anything";
}

TEST(ChangeJournal, FullDiskFailsTheModificationAndKeepsTheTree) {
  TreeFixture tree(testing::WorkloadTree());
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The file size limit makes writes fail as on a full disk.
    signal(SIGXFSZ, SIG_IGN);
    std::string error;
    auto store = OpenLdifStore(tree.Path(), &error);
    if (store == nullptr) _exit(2);
    const rlimit limit{600, 600};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
    int g = 0;
    for (; g < kValues; ++g) {
      AclChange change;
      EntryId id = 0;
      if (store->LookUp(testing::WorkloadUser(testing::WorkloadValue(g, &change)), &id) != 0)
        _exit(4);
      if (store->Modify(id, {change}) != 0) break;
    }
    // The failed change is not in memory either, and folding fails without harm.
    if (testing::WorkloadPresent(store.get())[g]) _exit(5);
    if (store->Close() == 0) _exit(6);
    _exit(g > 0 && g < kValues ? 0 : 7);
  }
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(0, WEXITSTATUS(status));
  // What succeeded is kept; the journal holds no torn record, and no new tree is left over.
  EXPECT_EQ(testing::WorkloadTree(), tree.Text());
  EXPECT_NE(0, access(FoldPathFor(tree.Path()).c_str(), F_OK));
  EXPECT_NE(0, access((JournalPathFor(tree.Path()) + ".new").c_str(), F_OK));
  std::string error;
  auto store = OpenLdifStore(tree.Path(), &error);
  ASSERT_NE(store, nullptr) << error;
  const std::vector<bool> present = testing::WorkloadPresent(store.get());
  const auto count = std::count(present.begin(), present.end(), true);
  EXPECT_GT(count, 0);
  for (int v = 0; v < count; ++v) EXPECT_TRUE(present[v]);
}

TEST(ChangeJournal, ReadOnlyTreeRefusesModificationsAndStaysAsItWas) {
  TreeFixture tree(testing::WorkloadTree());
  ASSERT_EQ(0, chmod(tree.Path().c_str(), 0444));
  auto store = tree.Open();
  ASSERT_NE(store, nullptr);
  AclChange change;
  EntryId id = 0;
  ASSERT_EQ(0, store->LookUp(testing::WorkloadUser(testing::WorkloadValue(0, &change)), &id));
  EXPECT_NE(0, store->Modify(id, {change}));
  EXPECT_FALSE(testing::WorkloadPresent(store.get())[0]);
  // The rules still answer first.
  change.value.protectedAttrName = "Shoe Size";
  EXPECT_EQ(ERR_NO_SUCH_ATTRIBUTE, store->Modify(id, {change}));
  EXPECT_EQ(0, store->Close());
  EXPECT_EQ(testing::WorkloadTree(), tree.Text());
  EXPECT_NE(0, access(JournalPathFor(tree.Path()).c_str(), F_OK)) << "no journal beside it";
}

}  // namespace
}  // namespace larkspur
