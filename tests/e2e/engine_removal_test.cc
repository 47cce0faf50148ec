// Removal (-Z): each matching value removed by a modification of its own and reported at once.

#include <gtest/gtest.h>

#include "e2e/engine_fixture.h"
#include "e2e/engine_process.h"

namespace larkspur::testing {
namespace {

// Jane's ACL holds five values, written as rights, scope, trustee and attribute: three are for
// Full Name and three name Bob. Each case below leaves a different remainder, so a removal that
// went by trustee alone or by attribute alone would show. The expected removal lines follow the
// order given here.
const std::string kTree =
    Entry("o=Acme", "organization") + Entry("ou=Sales,o=Acme", "organizationalUnit") +
    Entry("cn=Bob,ou=Sales,o=Acme", "inetOrgPerson") +
    Entry("cn=Carol,ou=Sales,o=Acme", "inetOrgPerson") +
    Entry("cn=Jane,ou=Sales,o=Acme", "inetOrgPerson",
          {"1#entry#[Public]#Full Name", "3#entry#cn=Bob,ou=Sales,o=Acme#Full Name",
           "2#entry#cn=Bob,ou=Sales,o=Acme#Title", "2#entry#cn=Carol,ou=Sales,o=Acme#Full Name",
           "1#entry#cn=Bob,ou=Sales,o=Acme#[Entry Rights]"});

const std::string kJane = "CN=Jane.OU=Sales.O=Acme";

// Checks a removal in three places: the transcript, the report and the ACL left in the directory.
// The messages alone would not prove that a value is gone.
TEST(EngineRemoval, RemovesTheMatchingValuesAndReportsEach) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string settings;  // the report's lines after AttributeName
    std::string lines;     // the engine's lines after the object's blank line
    std::string aclAfter;
  };
  // Without -t every trustee of the attribute matches, so the first case takes three of the five
  // values. With -t CN=Bob just one goes, and Bob's Title value stays. In the third case Title and
  // Carol both occur in the ACL, but not in one value, so nothing matches.
  const Case kCases[] = {
      {"all trustees",
       {"-n", "Jane", "-a", "Full_Name"},
       "Clearing all trustee assignments.\n",
       "Removed [[Public]] as trustee of [Full Name] from [Jane]\n"
       "Removed [Bob] as trustee of [Full Name] from [Jane]\n"
       "Removed [Carol] as trustee of [Full Name] from [Jane]\n",
       "2 cn=Bob.ou=Sales.o=Acme Title\n1 cn=Bob.ou=Sales.o=Acme [Entry Rights]\n"},
      {"one trustee",
       {"-n", "Jane", "-a", "Full_Name", "-t", "CN=Bob"},
       "Clearing selected trustee assignments.\n",
       "Removed [Bob] as trustee of [Full Name] from [Jane]\n",
       "1 [Public] Full Name\n2 cn=Bob.ou=Sales.o=Acme Title\n"
       "2 cn=Carol.ou=Sales.o=Acme Full Name\n1 cn=Bob.ou=Sales.o=Acme [Entry Rights]\n"},
      {"nothing to remove",
       {"-n", "Jane", "-a", "Title", "-t", "Carol"},
       "Clearing selected trustee assignments.\n",
       "No trustee assigned to [Title] of [Jane].\n",
       "1 [Public] Full Name\n3 cn=Bob.ou=Sales.o=Acme Full Name\n2 cn=Bob.ou=Sales.o=Acme Title\n"
       "2 cn=Carol.ou=Sales.o=Acme Full Name\n1 cn=Bob.ou=Sales.o=Acme [Entry Rights]\n"},
      {"object rights only under -o",
       {"-n", "Jane", "-o"},
       "Clearing all trustee assignments.\n",
       "Removed [Bob] as trustee of [[Entry Rights]] from [Jane]\n",
       "1 [Public] Full Name\n3 cn=Bob.ou=Sales.o=Acme Full Name\n2 cn=Bob.ou=Sales.o=Acme Title\n"
       "2 cn=Carol.ou=Sales.o=Acme Full Name\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // A removal changes the tree, so each case starts from a fresh one.
    EngineTree tree(kTree);
    std::vector<std::string> args{"-Z", "-c", "-f"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult run = tree.Run(args, "", "Sales.Acme");
    EXPECT_EQ(0, run.exitCode) << run.err;
    // The same text goes to the screen and the report. The count is of objects visited, so it is 1
    // even when nothing was removed.
    const std::string work = "\n" + c.lines + "\n\nTotalObjectCount = 1\n";
    EXPECT_EQ(kBanner + RightAligned("Current context = <Sales.Acme>", 75) + "\n\n" + work +
                  "\nReport file (LARKSPUR.RPT) generated.\n",
              run.out);
    // Searched for rather than compared whole, because the text before it carries the run's date
    // and time.
    EXPECT_NE(std::string::npos,
              tree.Report().find(c.settings + "Current context = <Sales.Acme>\n\n" + work +
                                 "\n            *** End of Report ***\n"))
        << tree.Report();
    EXPECT_EQ(c.aclAfter, tree.Acl(kJane));
  }
}

// Bob's entry has no ACL at all, unlike Jane's above, where values exist but none fits. Both end
// with the same message and exit code 0.
TEST(EngineRemoval, ObjectWithoutAnAclHasNoTrusteeAssigned) {
  EngineTree tree(kTree);
  const RunResult run = tree.Run({"-Z", "-c", "-n", "Bob", "-a", "Full_Name"}, "", "Sales.Acme");
  EXPECT_EQ(0, run.exitCode) << run.err;
  EXPECT_NE(std::string::npos,
            run.out.find("\n\n\nNo trustee assigned to [Full Name] of [Bob].\n\n\nTotal"));
}

// Users U100 to U1xx, and the ACL values that give each of them compare rights to Full Name.
std::string Users(int count, std::vector<std::string>* acl) {
  std::string ldif;
  for (int i = 0; i < count; ++i) {
    // Starting at 100 keeps the numbers at three digits up to a count of 900: Users(150) ends at
    // U249, Users(60) at U159.
    const std::string name = "U" + std::to_string(100 + i);
    ldif += Entry("cn=" + name + ",o=Acme", "inetOrgPerson");
    acl->push_back("1#entry#cn=" + name + ",o=Acme#Full Name");
  }
  return ldif;
}

TEST(EngineRemoval, EveryValueOfEveryChunkIsRemoved) {
  std::vector<std::string> acl;
  const std::string users = Users(150, &acl);
  // The one value that does not match stands last and has to survive.
  acl.push_back("2#entry#[Public]#Title");
  EngineTree tree(Entry("o=Acme", "organization") + users +
                  Entry("cn=Wide,o=Acme", "inetOrgPerson", acl));
  const RunResult run = tree.Run({"-Z", "-c", "-d", "-n", "Wide.Acme", "-a", "Full_Name"});
  EXPECT_EQ(0, run.exitCode) << run.err;
  // Under -d, attrCount is printed for each chunk of the ACL that is read. With a single chunk the
  // test would say nothing about removing values while later ones are still to be read.
  EXPECT_GE(CountOf(run.out, "attrCount       = <1>"), 2u) << "one chunk only";
  EXPECT_EQ(150u, CountOf(run.out, "Removed [U"));
  EXPECT_EQ("2 [Public] Title\n", tree.Acl("CN=Wide.O=Acme"));
}

TEST(EngineRemoval, RefusedRemovalIsReportedAndTheWalkGoesOn) {
  std::vector<std::string> acl;
  const std::string users = Users(60, &acl);
  EngineTree tree(Entry("o=Acme", "organization") + users +
                  Entry("cn=A1,o=Acme", "inetOrgPerson", acl) +
                  Entry("cn=A2,o=Acme", "inetOrgPerson",
                        {"1#entry#[Public]#Full Name", "1#entry#cn=U100,o=Acme#Full Name"}));
  // The first run stops at its first page prompt, after 16 removals; meanwhile a second run
  // removes what is left, so the first one's remaining removals on A1 are refused.
  SpawnedRun first(tree, {"-Z", "-f", "-n", "A*.Acme", "-a", "Full_Name"});
  // The second run must not start before this pause. It is what splits the 60 values into 16
  // removed here and 44 left for the other run.
  ASSERT_TRUE(first.WaitFor("Press any key")) << first.Out();
  EXPECT_EQ(16u, CountOf(first.Out(), "Removed [U"));
  const RunResult second = tree.Run({"-Z", "-c", "-n", "A1.Acme", "-a", "Full_Name"});
  EXPECT_EQ(44u, CountOf(second.out, "Removed [U")) << second.out;
  // Spaces sent ahead answer the waiting prompt and those that follow; ESC would end the walk.
  first.Send(std::string(10, ' '));
  const RunResult run = first.Finish();
  EXPECT_EQ(0, run.exitCode);
  EXPECT_EQ(44u, CountOf(run.out, "Can not remove [U"));
  // U159 is the last of A1's 60 trustees, so this shows the step from the last refusal to the next
  // object.
  EXPECT_NE(std::string::npos,
            run.out.find("Can not remove [U159] as trustee of [Full Name] from [A1]\n\n"
                         "Removed [[Public]] as trustee of [Full Name] from [A2]\n"));
  EXPECT_NE(std::string::npos, run.out.find("Removed [U100] as trustee of [Full Name] from [A2]\n"
                                            "\n\nTotalObjectCount = 2\n"));
  EXPECT_NE(std::string::npos, tree.Report().find("*** End of Report ***"));
  EXPECT_EQ("", tree.Acl("CN=A1.O=Acme"));
  EXPECT_EQ("", tree.Acl("CN=A2.O=Acme"));
}

}  // namespace
}  // namespace larkspur::testing
