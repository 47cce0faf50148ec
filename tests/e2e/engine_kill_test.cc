// A grant killed or stopped by a signal in the middle: what the run reported as granted is in
// the tree, and the tree still opens.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <thread>

#include "e2e/engine_fixture.h"
#include "e2e/engine_process.h"

namespace larkspur::testing {
namespace {

// The objects that the text names in its "successfully granted" lines.
std::set<std::string> GrantedObjects(const std::string& text) {
  const std::multiset<std::string> named = GrantedObjectsOf(text, "Full Name");
  return std::set<std::string>(named.begin(), named.end());
}

constexpr int kObjects = 20000;
const std::vector<std::string> kGrant = {"-c", "-f", "-n", "U*.Acme", "-t", "Bob.Acme",
                                         "-a", "Full_Name", "-r", "R"};
const std::string kInterruptedEnd = "\nProgram execution interrupted. This report is incomplete.\n";

std::string GrantTree() {
  std::string ldif = Entry("o=Acme", "organization") + Entry("cn=Bob,o=Acme", "inetOrgPerson");
  for (int i = 0; i < kObjects; ++i) {
    ldif += Entry("cn=" + UserName(i) + ",o=Acme", "inetOrgPerson");
  }
  return ldif;
}

// The users whose ACL holds the granted value, in the tree as it opens now.
std::set<std::string> GrantedInTree(const EngineTree& tree) {
  std::string error;
  std::unique_ptr<TreeStore> store = OpenLdifStore(tree.TreePath(), &error);
  EXPECT_NE(nullptr, store) << error;
  std::set<std::string> granted;
  for (int i = 0; store != nullptr && i < kObjects; ++i) {
    EntryId id = 0;
    EXPECT_EQ(0, store->LookUp(EngineTree::Name("CN=" + UserName(i) + ".O=Acme"), &id));
    std::vector<StoredAclValue> values;
    if (store->ReadAcl(id, &values) == 0 && values.size() == 1 && values[0].privileges == 2 &&
        values[0].protectedAttrName == "Full Name") {
      granted.insert(UserName(i));
    }
  }
  return granted;
}

// Holds the tree's lock while it lives, the way another run modifying it does: the run waits
// at its next directory call meanwhile.
class TreeHeld {
 public:
  explicit TreeHeld(const EngineTree& tree)
      : fd_(open((tree.TreePath() + ".journal").c_str(), O_RDWR | O_CLOEXEC)) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (fd_ >= 0 && flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      if (std::chrono::steady_clock::now() > deadline) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    held_ = fd_ >= 0 && flock(fd_, LOCK_EX | LOCK_NB) == 0;
  }
  ~TreeHeld() { Release(); }
  bool held() const { return held_; }
  void Release() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
  bool held_ = false;
};

// A run stopped by a signal ends as at ESC: the report's last line is its interruption note,
// and the tree, folded, holds exactly the grants the report and the screen name.
void ExpectStoppedRun(const EngineTree& tree, const RunResult& stopped, int signalNumber) {
  EXPECT_EQ(128 + signalNumber, stopped.exitCode);
  const std::string report = tree.Report();
  ASSERT_GE(report.size(), kInterruptedEnd.size());
  EXPECT_EQ(kInterruptedEnd, report.substr(report.size() - kInterruptedEnd.size()));
  EXPECT_EQ(std::string::npos, report.find("TotalObjectCount"));
  EXPECT_EQ(std::string::npos, stopped.out.find("TotalObjectCount"));

  const std::set<std::string> reported = GrantedObjects(report);
  EXPECT_EQ(reported, GrantedObjects(stopped.out));
  EXPECT_LT(reported.size(), static_cast<std::size_t>(kObjects)) << "the run was not stopped";
  EXPECT_EQ(reported, GrantedInTree(tree));
  // Folded when the directory was closed: the journal holds no change, no new tree is left.
  EXPECT_EQ(std::string::npos, tree.Dir().Read("tree.ldif.journal").find("changetype"));
  EXPECT_FALSE(std::filesystem::exists(tree.Dir().File("tree.ldif.new")));
}

TEST(EngineStop, SignalInTheMiddleOfAGrantStopsItAfterTheObjectInProgress) {
  LARKSPUR_FILE_ONLY();
  for (int signalNumber : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signalNumber);
    EngineTree tree(GrantTree());
    SpawnedRun run(tree, kGrant);
    ASSERT_TRUE(run.WaitFor("successfully granted", 1000)) << run.Out().substr(0, 2000);
    run.Signal(signalNumber);
    ExpectStoppedRun(tree, run.Finish(), signalNumber);
  }
}

TEST(EngineStop, LinesLeaveWhileTheRunWaitsAndTheStopFinishesTheObjectItWaitsFor) {
  LARKSPUR_FILE_ONLY();
  EngineTree tree(GrantTree());
  SpawnedRun run(tree, kGrant);
  ASSERT_TRUE(run.WaitFor("successfully granted", 500)) << run.Out().substr(0, 2000);
  TreeHeld held(tree);
  ASSERT_TRUE(held.held());
  // No key wait and no end: the lines shown and reported so far still leave the process.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::string shown = run.Drain(300);
  const std::string reportSoFar = tree.Report();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ('\n', shown.back());
  ASSERT_FALSE(reportSoFar.empty());
  EXPECT_EQ('\n', reportSoFar.back());
  const std::set<std::string> before = GrantedObjects(shown);
  EXPECT_EQ(before, GrantedObjects(reportSoFar));
  ASSERT_GE(before.size(), 500u);

  run.Signal(SIGTERM);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  held.Release();
  const RunResult stopped = run.Finish();
  ExpectStoppedRun(tree, stopped, SIGTERM);
  const std::set<std::string> after = GrantedObjects(stopped.out);
  EXPECT_TRUE(std::includes(after.begin(), after.end(), before.begin(), before.end()));
  EXPECT_LE(after.size(), before.size() + 1) << "objects were touched after the stop";
}

TEST(EngineStop, SecondSignalEndsTheRunAtOnce) {
  LARKSPUR_FILE_ONLY();
  EngineTree tree(GrantTree());
  SpawnedRun run(tree, kGrant);
  ASSERT_TRUE(run.WaitFor("successfully granted", 500)) << run.Out().substr(0, 2000);
  TreeHeld held(tree);
  ASSERT_TRUE(held.held());
  run.Signal(SIGINT);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  run.Signal(SIGTERM);
  // Ended while the tree is still held, so it did not wait to finish the stop.
  EXPECT_TRUE(run.EndsWithin(5000));
  held.Release();
  const RunResult ended = run.Finish();
  EXPECT_EQ(128 + SIGTERM, ended.exitCode);
  const std::set<std::string> granted = GrantedInTree(tree);
  for (const std::string& name : GrantedObjects(tree.Report())) {
    EXPECT_EQ(1u, granted.count(name)) << name << " was reported granted";
  }
}

TEST(EngineKill, EveryReportedGrantSurvivesSigkill) {
  LARKSPUR_FILE_ONLY();
  EngineTree tree(GrantTree());
  SpawnedRun run(tree, kGrant);
  ASSERT_TRUE(run.WaitFor("successfully granted", 3000)) << run.Out().substr(0, 2000);
  run.Kill();
  const RunResult killed = run.Finish();
  EXPECT_EQ(128 + SIGKILL, killed.exitCode);

  const std::set<std::string> shown = GrantedObjects(killed.out);
  const std::set<std::string> reported = GrantedObjects(tree.Report());
  ASSERT_GE(shown.size(), 3000u);
  ASSERT_LT(shown.size(), static_cast<std::size_t>(kObjects)) << "the run was not stopped";

  const std::set<std::string> granted = GrantedInTree(tree);
  for (const std::set<std::string>* named : {&shown, &reported}) {
    for (const std::string& name : *named) {
      EXPECT_EQ(1u, granted.count(name)) << name << " was reported granted";
    }
  }
  EXPECT_GE(granted.size(), shown.size());
  // A grant made before the kill is still there, and says so when it is tried again.
  const RunResult again =
      tree.Run({"-c", "-n", UserName(0) + ".Acme", "-t", "Bob.Acme", "-a", "Full_Name", "-r", "R"});
  EXPECT_EQ(0, again.exitCode);
  EXPECT_NE(std::string::npos, again.out.find("has already been assigned [R] rights"));
}

}  // namespace
}  // namespace larkspur::testing
