#include "directory/file/change_journal.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <random>
#include <thread>

#include "directory/file/ldif_store.h"
#include "directory/file/tree_model.h"
#include "pc/pause_notice.h"
#include "support/faulty_disk.h"
#include "support/store_workload.h"
#include "support/tree_fixture.h"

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

// Returns the record that adds workload value g.
std::string WorkloadRecord(int g) {
  AclChange change;
  const int user = testing::WorkloadValue(g, &change);
  return Record("cn=U" + std::to_string(user) + ",o=Acme",
                std::to_string(change.value.privileges) + "#subtree#cn=" +
                    change.value.subject[0].value + ",o=Acme#" + change.value.protectedAttrName);
}

// Adds workload value g through store; returns its code.
NWDSCCODE AddValue(TreeStore* store, int g) {
  AclChange change;
  EntryId id = 0;
  const NWDSCCODE ccode = store->LookUp(testing::WorkloadUser(testing::WorkloadValue(g, &change)), &id);
  if (ccode != 0) return ccode;
  return store->Modify(id, {change});
}

// Returns the journal's records, up to the room reserved past them.
JournalScan JournalOf(const TreeFixture& tree) {
  struct stat st {};
  EXPECT_EQ(0, stat(tree.Path().c_str(), &st));
  JournalScan scan;
  ScanJournal(tree.Dir().Read("tree.ldif.journal"), true, IdentityOf(st), &scan);
  return scan;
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
  // While this run waits for a key, another run folds: it marks the journal, puts the new tree
  // in place, and dies before it replaces the journal.
  AnnouncePause();
  // The marker goes where the records end, into the room this run reserved past them.
  std::string journal = tree.Dir().Read("tree.ldif.journal");
  journal.replace(std::min(journal.find('\0'), journal.size()), FoldMarker().size(), FoldMarker());
  tree.Dir().Write("tree.ldif.journal", journal);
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

// The run of the crash-point walk: kWalkValues modifications with a fold after the third and
// one at the end, every file call through disk. Tells report of each modification before it is
// tried (as -1 - g) and after it returned 0 (as g). Returns false when the tree did not open.
constexpr int kWalkValues = 5;

bool WalkRun(const std::string& path, DiskInterface* disk, int report) {
  std::string error;
  auto store = OpenLdifStore(path, disk, &error);
  if (store == nullptr) return false;
  for (int g = 0; g < kWalkValues; ++g) {
    if (g == 3) store->Close();
    AclChange change;
    EntryId id = 0;
    if (store->LookUp(testing::WorkloadUser(testing::WorkloadValue(g, &change)), &id) != 0) {
      return false;
    }
    const int tried = -1 - g;
    if (write(report, &tried, sizeof tried) != sizeof tried) return false;
    if (store->Modify(id, {change}) == 0 && write(report, &g, sizeof g) != sizeof g) return false;
  }
  store->Close();
  return true;
}

// Returns the workload values among the first kWalkValues that a tree holds, as bits.
unsigned ValuesIn(TreeStore* store) {
  const std::vector<bool> present = testing::WorkloadPresent(store);
  unsigned bits = 0;
  for (int g = 0; g < kWalkValues; ++g) bits |= present[g] ? 1u << g : 0u;
  return bits;
}

// Returns the tree file that a run without faults makes when it adds the values of bits.
std::string CleanTree(unsigned bits) {
  TreeFixture tree(testing::WorkloadTree());
  auto store = tree.Open();
  for (int g = 0; g < kWalkValues; ++g) {
    if ((bits & (1u << g)) == 0) continue;
    AclChange change;
    EntryId id = 0;
    EXPECT_EQ(0, store->LookUp(testing::WorkloadUser(testing::WorkloadValue(g, &change)), &id));
    EXPECT_EQ(0, store->Modify(id, {change}));
  }
  EXPECT_EQ(0, store->Close());
  return tree.Text();
}

// Reads the values a tree text holds by itself, without a journal; false when it does not parse.
bool ValuesOfText(const std::string& text, unsigned* bits) {
  TreeModel model;
  unsigned long line = 0;
  std::string fault;
  if (!model.Load(text, &line, &fault)) return false;
  TreeFixture alone(text);
  auto store = alone.Open();
  if (store == nullptr) return false;
  *bits = ValuesIn(store.get());
  return true;
}

// Returns how often line stands in text.
std::size_t Occurrences(const std::string& text, const std::string& line) {
  std::size_t count = 0;
  for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) {
    ++count;
  }
  return count;
}

// Makes each file call of WalkRun fail, do part (or die during a store) or end the process, in
// turn, and checks the guarantees after each. With room, records are stored in room reserved
// ahead; else the file system cannot reserve any and they are written.
void WalkEveryFileCall(bool room) {
  using testing::FaultyDisk;
  SCOPED_TRACE(room ? "records stored in room reserved ahead" : "records written");
  // A run without faults tells which calls there are to go wrong.
  FaultyDisk counting;
  if (!room) counting.RefuseRoom();
  {
    TreeFixture tree(testing::WorkloadTree());
    int fds[2];
    ASSERT_EQ(0, pipe(fds));
    ASSERT_TRUE(WalkRun(tree.Path(), &counting, fds[1]));
    close(fds[0]);
    close(fds[1]);
    EXPECT_EQ((1u << kWalkValues) - 1, ValuesIn(tree.Open().get()));
  }
  std::map<unsigned, std::string> cleanTrees;
  auto clean = [&cleanTrees](unsigned bits) -> const std::string& {
    auto found = cleanTrees.find(bits);
    if (found == cleanTrees.end()) found = cleanTrees.emplace(bits, CleanTree(bits)).first;
    return found->second;
  };
  const std::string old = testing::WorkloadTree();
  int points = 0;
  for (int at = 1; at <= counting.Calls(); ++at) {
    const std::string& call = counting.Log()[static_cast<std::size_t>(at - 1)];
    // A store into a mapping cannot fail; cut short, the process dies during the copy.
    const bool store = call.rfind("store ", 0) == 0;
    const bool partial = store || call.rfind("write ", 0) == 0 || call.rfind("fallocate ", 0) == 0;
    for (FaultyDisk::Fault fault :
         {FaultyDisk::Fault::Fail, FaultyDisk::Fault::Short, FaultyDisk::Fault::Die}) {
      if (fault == FaultyDisk::Fault::Short && !partial) continue;
      if (fault == FaultyDisk::Fault::Fail && store) continue;
      const bool dies = fault == FaultyDisk::Fault::Die || store;
      const char* how = fault == FaultyDisk::Fault::Fail ? "fails"
                        : fault != FaultyDisk::Fault::Short ? "returns, and the process dies"
                        : store ? "stores all but the last byte, and the process dies"
                                : "does part, then the disk is full";
      SCOPED_TRACE("call " + std::to_string(at) + " (" + call + ") " + how);
      ++points;
      TreeFixture tree(old);
      int fds[2];
      ASSERT_EQ(0, pipe(fds));
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        close(fds[0]);
        FaultyDisk disk;
        if (!room) disk.RefuseRoom();
        disk.Arm(at, fault);
        _exit(WalkRun(tree.Path(), &disk, fds[1]) ? 0 : 2);
      }
      close(fds[1]);
      unsigned tried = 0;
      unsigned succeeded = 0;
      int report = 0;
      while (read(fds[0], &report, sizeof report) == sizeof report) {
        if (report < 0) {
          tried |= 1u << (-1 - report);
        } else {
          succeeded |= 1u << report;
        }
      }
      close(fds[0]);
      int status = 0;
      ASSERT_EQ(child, waitpid(child, &status, 0));
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(dies ? testing::kDiedAfterCall : 0, WEXITSTATUS(status));
      // A run that ends leaves its journal without room reserved ahead, unless cutting it off
      // is what failed.
      if (!dies && call.rfind("ftruncate ", 0) != 0) {
        EXPECT_EQ(std::string::npos, tree.Dir().Read("tree.ldif.journal").find('\0'));
      }

      // The tree file as the run left it parses, and it is the old tree or a whole new one.
      const std::string left = tree.Text();
      unsigned inFile = 0;
      ASSERT_TRUE(ValuesOfText(left, &inFile)) << left;
      EXPECT_TRUE(left == old || left == clean(inFile)) << left;
      // The next run opens it, and every modification that returned 0 is there, none that was
      // not tried, and none twice.
      std::string error;
      auto store = OpenLdifStore(tree.Path(), &error);
      ASSERT_NE(store, nullptr) << error;
      const unsigned present = ValuesIn(store.get());
      EXPECT_EQ(succeeded, present & succeeded) << "a modification that returned 0 was lost";
      EXPECT_EQ(0u, present & ~tried) << "a value that was never tried is there";
      EXPECT_EQ(0u, inFile & ~present) << "a value of the tree file went";
      ASSERT_EQ(0, store->Close());
      store.reset();
      EXPECT_EQ(clean(present), tree.Text());
      for (int g = 0; g < kWalkValues; ++g) {
        AclChange change;
        testing::WorkloadValue(g, &change);
        const std::string line = "ACL: " + std::to_string(change.value.privileges) +
                                 "#subtree#cn=" + change.value.subject[0].value + ",o=Acme#" +
                                 change.value.protectedAttrName + "\n";
        EXPECT_GE(1u, Occurrences(tree.Text(), line)) << line;
      }
      EXPECT_EQ("", tree.Dir().Read("tree.ldif.journal"));
      EXPECT_NE(0, access(FoldPathFor(tree.Path()).c_str(), F_OK));
      EXPECT_NE(0, access((JournalPathFor(tree.Path()) + ".new").c_str(), F_OK));
    }
  }
  EXPECT_GT(points, 40);
}

TEST(ChangeJournal, EveryFailureAndEveryDeathAtEachFileCallKeepsTheGuarantees) {
  WalkEveryFileCall(true);
  WalkEveryFileCall(false);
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
  // Every value is in: a fast run waits for its kill like the others, so that the test sees
  // the same end whatever the machine's speed.
  for (;;) pause();
}

TEST(ChangeJournal, WhatAKilledRunLeftPastItsRecordsIsNeverTakenAndGoesBeforeTheNextRecord) {
  const std::string cut = WorkloadRecord(2).substr(0, WorkloadRecord(2).size() - 1);
  const std::string room(300u << 10, '\0');
  const std::string zeros(4096, '\0');
  struct Case {
    const char* what;
    std::string records;  // what follows the header
    unsigned values;      // the workload values they hold
  };
  const Case kCases[] = {
      {"a record cut short during its copy, then room reserved",
       WorkloadRecord(0) + WorkloadRecord(1) + cut + room, 0b011},
      {"a record past NUL bytes a power cut left", WorkloadRecord(0) + zeros + WorkloadRecord(1),
       0b001},
      {"no record before NUL bytes", zeros + WorkloadRecord(1) + room, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TreeFixture tree(testing::WorkloadTree());
    struct stat st {};
    ASSERT_EQ(0, stat(tree.Path().c_str(), &st));
    tree.Dir().Write("tree.ldif.journal", JournalHeader(IdentityOf(st)) + c.records);
    auto store = tree.Open();
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(c.values, ValuesIn(store.get()));
    // The next records follow the whole ones, with nothing of the rest between or after them,
    // also once they reach past where the rest was.
    ASSERT_EQ(0, AddValue(store.get(), 3));
    const JournalScan scan = JournalOf(tree);
    ASSERT_EQ(1u, scan.records.size());
    std::string record;
    ASSERT_TRUE(AppendJournalRecord(&record, scan.records[0]));
    EXPECT_EQ(WorkloadRecord(3), record);
    EXPECT_EQ(scan.data, scan.end);
    for (int g = kWalkValues; g < 100; ++g) {
      ASSERT_EQ(0, AddValue(store.get(), g));
      const JournalScan later = JournalOf(tree);
      ASSERT_EQ(static_cast<std::size_t>(g - kWalkValues + 2), later.records.size()) << g;
      ASSERT_EQ(later.data, later.end) << g;
    }
    ASSERT_EQ(0, store->Close());
    store.reset();
    EXPECT_EQ("", tree.Dir().Read("tree.ldif.journal"));
    std::vector<bool> expected(testing::kValues, false);
    for (int g = 0; g < 100; ++g) expected[g] = g >= kWalkValues || g == 3 || (c.values >> g & 1);
    EXPECT_EQ(expected, testing::WorkloadPresent(tree.Open().get()));
  }
}

TEST(ChangeJournal, TwoRunsTakingTurnsWhileTheJournalGrowsLoseNothing) {
  TreeFixture tree(testing::WorkloadTree());
  auto first = tree.Open();
  auto second = tree.Open();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // Enough records that the room reserved ahead grows more than once, by either run.
  constexpr int kBatch = 800;
  constexpr int kBatches = 12;
  for (int b = 0; b < kBatches; ++b) {
    SCOPED_TRACE(b);
    TreeStore* store = (b % 2 == 0 ? first : second).get();
    for (int g = b * kBatch; g < (b + 1) * kBatch; ++g) {
      ASSERT_EQ(0, AddValue(store, g)) << g;
      if (g == kBatch / 2) {
        // Meanwhile a run ends without folding, which cuts off the room past the records.
        AnnouncePause();
        const std::string journal = tree.Dir().Read("tree.ldif.journal");
        ASSERT_EQ(0, truncate(tree.Dir().File("tree.ldif.journal").c_str(),
                              static_cast<off_t>(journal.find('\0'))));
      }
    }
    // Nothing but whole records, and no record cut short, stands before the room.
    const JournalScan scan = JournalOf(tree);
    EXPECT_EQ(static_cast<std::size_t>((b + 1) * kBatch), scan.records.size());
    EXPECT_EQ(scan.data, scan.end);
    // The run lets the other have the tree, as when it waits for a key.
    AnnouncePause();
    if (b == 4) {
      // A third run is killed during the copy of a long record, which it put past the others.
      const std::string journal = tree.Dir().Read("tree.ldif.journal");
      const std::size_t end = journal.find('\0');
      ASSERT_NE(std::string::npos, end) << "room is reserved past the records";
      const std::string cut = "dn: cn=U1,o=Acme\nchangetype: modify\nadd: ACL\nACL: 1#subtree#[Public]#" +
                              std::string(100000, 'x');
      const int fd = open(tree.Dir().File("tree.ldif.journal").c_str(), O_WRONLY);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(static_cast<ssize_t>(cut.size()), pwrite(fd, cut.data(), cut.size(), end));
      close(fd);
    }
  }
  EXPECT_GT(JournalOf(tree).end, 768u << 10) << "past the first two pieces of room";
  EXPECT_EQ(0, first->Close());
  EXPECT_EQ(0, second->Close());
  EXPECT_EQ("", tree.Dir().Read("tree.ldif.journal"));
  auto again = tree.Open();
  ASSERT_NE(again, nullptr);
  const std::vector<bool> present = testing::WorkloadPresent(again.get());
  for (int g = 0; g < kBatch * kBatches; ++g) ASSERT_TRUE(present[g]) << g;
  EXPECT_EQ(kBatch * kBatches, std::count(present.begin(), present.end(), true));
}

TEST(ChangeJournal, WhereNoRoomCanBeReservedOrMappedEachRecordIsWritten) {
  using testing::FaultyDisk;
  for (bool maps : {false, true}) {
    SCOPED_TRACE(maps ? "no mapping" : "no room");
    TreeFixture tree(testing::WorkloadTree());
    FaultyDisk disk;
    if (maps) {
      disk.RefuseMaps();
    } else {
      disk.RefuseRoom();
    }
    std::string error;
    auto store = OpenLdifStore(tree.Path(), &disk, &error);
    ASSERT_NE(store, nullptr) << error;
    for (int g = 0; g < 5; ++g) ASSERT_EQ(0, AddValue(store.get(), g));
    EXPECT_EQ(5, std::count(disk.Log().begin(), disk.Log().end(), "write tree.ldif.journal"));
    EXPECT_EQ(disk.Log().end(), std::find_if(disk.Log().begin(), disk.Log().end(),
                                             [](const std::string& call) {
                                               return call.rfind("store ", 0) == 0;
                                             }));
    // Another run takes the records at once.
    AnnouncePause();
    auto other = tree.Open();
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(0b11111u, ValuesIn(other.get()));
    other.reset();
    ASSERT_EQ(0, store->Close());
    EXPECT_EQ(CleanTree(0b11111), tree.Text());
    EXPECT_EQ("", tree.Dir().Read("tree.ldif.journal"));
  }
}

TEST(ChangeJournal, EverySuccessSurvivesSigkillAtAnyMoment) {
  TreeFixture tree(testing::WorkloadTree());
  // LARKSPUR_KILL_SEED=n replays the kill times of a run that failed.
  const char* given = std::getenv("LARKSPUR_KILL_SEED");
  const unsigned seed = given != nullptr ? static_cast<unsigned>(std::strtoul(given, nullptr, 10))
                                         : std::random_device{}();
  std::printf("kill times from LARKSPUR_KILL_SEED=%u\n", seed);
  SCOPED_TRACE("LARKSPUR_KILL_SEED=" + std::to_string(seed));
  std::mt19937 random(seed);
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
