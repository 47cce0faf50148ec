// A grant killed in the middle: what the run reported as granted is in the tree, and the tree
// still opens.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>

#include "e2e/engine_fixture.h"
#include "e2e/engine_process.h"

namespace larkspur::testing {
namespace {

std::string UserName(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "U%05d", i);
  return name;
}

// The objects that the text names in its "successfully granted" lines.
std::set<std::string> GrantedObjects(const std::string& text) {
  std::set<std::string> objects;
  const std::string lead = "[R] rights to [Full Name] of [";
  for (std::size_t at = text.find(lead); at != std::string::npos; at = text.find(lead, at + 1)) {
    const std::size_t start = at + lead.size();
    const std::size_t end = text.find(']', start);
    if (end == std::string::npos) break;
    if (text.compare(end, 16, "] successfully g") != 0) continue;
    objects.insert(text.substr(start, end - start));
  }
  return objects;
}

TEST(EngineKill, EveryReportedGrantSurvivesSigkill) {
  constexpr int kObjects = 20000;
  std::string ldif = Entry("o=Acme", "organization") + Entry("cn=Bob,o=Acme", "inetOrgPerson");
  for (int i = 0; i < kObjects; ++i) {
    ldif += Entry("cn=" + UserName(i) + ",o=Acme", "inetOrgPerson");
  }
  EngineTree tree(ldif);
  SpawnedRun run(tree,
                 {"-c", "-f", "-n", "U*.Acme", "-t", "Bob.Acme", "-a", "Full_Name", "-r", "R"});
  ASSERT_TRUE(run.WaitFor("successfully granted", 3000)) << run.Out().substr(0, 2000);
  run.Kill();
  const RunResult killed = run.Finish();
  EXPECT_EQ(128 + SIGKILL, killed.exitCode);

  const std::set<std::string> shown = GrantedObjects(killed.out);
  const std::set<std::string> reported = GrantedObjects(tree.Report());
  ASSERT_GE(shown.size(), 3000u);
  ASSERT_LT(shown.size(), static_cast<std::size_t>(kObjects)) << "the run was not stopped";

  std::string error;
  std::unique_ptr<TreeStore> store = OpenLdifStore(tree.TreePath(), &error);
  ASSERT_NE(nullptr, store) << error;
  std::size_t granted = 0;
  for (int i = 0; i < kObjects; ++i) {
    EntryId id = 0;
    ASSERT_EQ(0, store->LookUp(EngineTree::Name("CN=" + UserName(i) + ".O=Acme"), &id));
    std::vector<StoredAclValue> values;
    const bool hasValue = store->ReadAcl(id, &values) == 0 && values.size() == 1 &&
                          values[0].privileges == 2 && values[0].protectedAttrName == "Full Name";
    if (hasValue) ++granted;
    if (shown.count(UserName(i)) || reported.count(UserName(i))) {
      EXPECT_TRUE(hasValue) << UserName(i) << " was reported granted";
    }
  }
  EXPECT_GE(granted, shown.size());
  // The tree is the next run's.
  store.reset();
  // A grant made before the kill is still there, and says so when it is tried again.
  const RunResult again =
      tree.Run({"-c", "-n", UserName(0) + ".Acme", "-t", "Bob.Acme", "-a", "Full_Name", "-r", "R"});
  EXPECT_EQ(0, again.exitCode);
  EXPECT_NE(std::string::npos, again.out.find("has already been assigned [R] rights"));
}

}  // namespace
}  // namespace larkspur::testing
