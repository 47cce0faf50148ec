// The grant: one modification per object, each outcome reported by its completion code.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "e2e/engine_fixture.h"

namespace larkspur::testing {
namespace {

// Runs grants, replacements and a removal on small trees and compares three things: the lines on
// the screen, the same lines in the report, and the ACL or tree text read back afterwards. Each
// run gets a tree of its own, so an expected ACL is the starting text plus or minus the values
// that one run changes. Refusals that follow from the rules end with exit code 0, while changes
// the tree file can not take end with 1. The larger trees at the end put a trustee among many ACL
// values and use very long names.
const std::string kTree =
    Entry("o=Acme", "organization") + Entry("ou=Sales,o=Acme", "organizationalUnit") +
    Entry("cn=Bob,ou=Sales,o=Acme", "inetOrgPerson") +
    Entry("cn=Jane,ou=Sales,o=Acme", "inetOrgPerson",
          {"1#entry#[Public]#Full Name", "3#entry#cn=Bob,ou=Sales,o=Acme#Full Name",
           "2#entry#cn=Bob,ou=Sales,o=Acme#Title"});

const std::string kJane = "CN=Jane.OU=Sales.O=Acme";
// What Acl() returns for Jane in an untouched kTree, one line per value in stored order. A granted
// value is expected after the existing ones, so most success cases simply append a line to this
// text.
const std::string kJaneBefore =
    "1 [Public] Full Name\n3 cn=Bob.ou=Sales.o=Acme Full Name\n2 cn=Bob.ou=Sales.o=Acme Title\n";

// Refused cases expect kJaneBefore again, which shows that a refusal leaves no partial change
// behind.
TEST(EngineGrant, EachOutcomeIsReportedAndTheTreeChangedOnlyOnSuccess) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string lines;  // the engine's lines between the context line and the total
    std::string aclAfter;
  };
  const std::string notChanged = "Rights to [Full Name] of [Jane] .... Not changed.\n\n";
  // The privileges in aclAfter are sums of letter values, and the letters depend on the attribute.
  // For an ordinary attribute C is 1, R is 2 and W is 4, so "rw" in either case gives 6. For
  // [Entry Rights] B is 1, A 2, D 4, R 8 and S 16, so BR gives 9 and "*" gives 31. The -x case
  // drops the 3 from the middle of the list and puts the 4 at its end.
  const Case kCases[] = {
      {"success, a trustee without a value",
       {"-t", "Bob", "-a", "Description", "-r", "rw"},
       "[RW] rights to [Description] of [Jane] successfully granted to [.Bob.Sales.Acme].\n",
       kJaneBefore + "6 cn=Bob.ou=Sales.o=Acme Description\n"},
      {"trustee that does not exist",
       {"-t", "Nobody", "-a", "Full_Name", "-r", "R"},
       "Object [Jane] does not exist  *or*\nTrustee [.Nobody.Sales.Acme] does not exist.\n\n",
       kJaneBefore},
      {"the same rights again",
       {"-t", "Bob", "-a", "Full_Name", "-r", "CR"},
       "[Jane] has already been assigned [CR] rights\n" + notChanged,
       kJaneBefore},
      {"other rights already",
       {"-t", "Bob", "-a", "Full_Name", "-r", "W"},
       "[.Bob.Sales.Acme] already has other rights assigned to [Jane]\n" + notChanged,
       kJaneBefore},
      {"attribute that does not exist",
       {"-t", "Bob", "-a", "Shoe_Size", "-r", "R"},
       "Attribute [Shoe Size] of [Jane] does not exist.\n\n",
       kJaneBefore},
      {"-x replaces the old value in one modification",
       {"-x", "-t", "Bob", "-a", "Full_Name", "-r", "W"},
       "\nOld rights of [CR   ] cleared, and new rights of\n"
       "[W] rights to [Full Name] of [Jane] successfully granted to [.Bob.Sales.Acme].\n",
       "1 [Public] Full Name\n2 cn=Bob.ou=Sales.o=Acme Title\n4 cn=Bob.ou=Sales.o=Acme Full "
       "Name\n"},
      {"-x without an old value",
       {"-x", "-t", "Bob", "-a", "Description", "-r", "C"},
       "[C] rights to [Description] of [Jane] successfully granted to [.Bob.Sales.Acme].\n",
       kJaneBefore + "1 cn=Bob.ou=Sales.o=Acme Description\n"},
      {"a trustee named from the root keeps one dot",
       {"-t", ".Bob.Sales.Acme", "-a", "Description", "-r", "C"},
       "[C] rights to [Description] of [Jane] successfully granted to [.Bob.Sales.Acme].\n",
       kJaneBefore + "1 cn=Bob.ou=Sales.o=Acme Description\n"},
      {"object rights",
       {"-o", "-t", "Bob", "-r", "BR"},
       "[BR] rights to [[Entry Rights]] of [Jane] successfully granted to [.Bob.Sales.Acme].\n",
       kJaneBefore + "9 cn=Bob.ou=Sales.o=Acme [Entry Rights]\n"},
      // Without -o the attribute "[Entry Rights]" still takes the object letters: R is rename.
      {"object rights named as the attribute",
       {"-t", "Bob", "-a", "[Entry Rights]", "-r", "R"},
       "[R] rights to [[Entry Rights]] of [Jane] successfully granted to [.Bob.Sales.Acme].\n",
       kJaneBefore + "8 cn=Bob.ou=Sales.o=Acme [Entry Rights]\n"},
      {"object rights named as the attribute in another spelling",
       {"-t", "Bob", "-a", "[entry_RIGHTS]", "-r", "*"},
       "[BADRS] rights to [[Entry Rights]] of [Jane] successfully granted to [.Bob.Sales.Acme].\n",
       kJaneBefore + "31 cn=Bob.ou=Sales.o=Acme [Entry Rights]\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // A fresh tree for each case, since a grant kept from an earlier one would change the outcome
    // of the next.
    EngineTree tree(kTree);
    std::vector<std::string> args{"-c", "-f", "-n", "Jane"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // The context Sales.Acme is what lets the cases write plain "Jane" and "Bob"; the trustee is
    // still reported with its full name, .Bob.Sales.Acme.
    const RunResult run = tree.Run(args, "", "Sales.Acme");
    EXPECT_EQ(0, run.exitCode) << run.err;
    // The context line has 30 characters, so 45 blanks come before it on the screen.
    const std::string work = RightAligned("Current context = <Sales.Acme>", 75) + "\n\n" + c.lines +
                             "\n\nTotalObjectCount = 1\n";
    // The whole screen is compared, so one unexpected extra line fails the case.
    EXPECT_EQ(kBanner + work + "\nReport file (LARKSPUR.RPT) generated.\n", run.out);
    const std::string report = tree.Report();
    // The report has the context line without the padding. The leading ">" is the end of the line
    // before it, which pins the context line to the start of its own line; the report's head is
    // left out because it holds the date and time.
    EXPECT_NE(std::string::npos, report.find(">\n\nCurrent context = <Sales.Acme>\n\n" + c.lines +
                                             "\n\nTotalObjectCount = 1\n\n"))
        << report;
    EXPECT_EQ(c.aclAfter, tree.Acl(kJane));
  }
}

// J* finds Jane, who already has CR from Bob's stored 3, and Jim, who has no ACL. Jane's refusal
// must neither stop the walk nor change the exit code.
TEST(EngineGrant, RefusalOnOneObjectLeavesTheOthersGranted) {
  EngineTree tree(kTree + Entry("cn=Jim,ou=Sales,o=Acme", "inetOrgPerson"));
  const RunResult run =
      tree.Run({"-c", "-n", "J*", "-t", "Bob", "-a", "Full_Name", "-r", "CR"}, "", "Sales.Acme");
  EXPECT_EQ(0, run.exitCode) << run.err;
  EXPECT_NE(std::string::npos, run.out.find("[Jane] has already been assigned [CR] rights\n"));
  // The total is 2 because a refused object counts as well as a granted one.
  EXPECT_NE(std::string::npos,
            run.out.find("[CR] rights to [Full Name] of [Jim] successfully granted to "
                         "[.Bob.Sales.Acme].\n\n\nTotalObjectCount = 2\n"));
  EXPECT_EQ(kJaneBefore, tree.Acl(kJane));
  EXPECT_EQ("3 cn=Bob.ou=Sales.o=Acme Full Name\n", tree.Acl("CN=Jim.OU=Sales.O=Acme"));
}

// A tree file without write permission refuses every change with -699 (even to root): each
// refusal is shown and reported, the walk and the report go on to their ends, and the run ends
// with exit code 1.
TEST(EngineGrant, ChangesARefusedTreeCanNotTakeFailTheRunAfterTheWholeWalk) {
  LARKSPUR_FILE_ONLY();
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::string> lines;  // each shown and reported
  };
  const std::string refused = "NWDSModifyObject (Full Name) returned: 0xfd45 (-699)\n";
  const Case kCases[] = {
      // The rules are checked first: Jane's refusal is an outcome of its own, Jim's is not.
      {"grant",
       {"-t", "Bob", "-a", "Full_Name", "-r", "W"},
       {"[.Bob.Sales.Acme] already has other rights assigned to [Jane]\n", refused}},
      {"replace", {"-x", "-t", "Bob", "-a", "Full_Name", "-r", "W"}, {refused, refused}},
      {"removal",
       {"-Z", "-a", "Full_Name"},
       {"Can not remove [[Public]] as trustee of [Full Name] from [Jane]\n",
        "Can not remove [Bob] as trustee of [Full Name] from [Jane]\n",
        "No trustee assigned to [Full Name] of [Jim].\n"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EngineTree tree(kTree + Entry("cn=Jim,ou=Sales,o=Acme", "inetOrgPerson"));
    // Taken before the run, so that the comparison at the end covers the whole tree text and not
    // just one ACL.
    const std::string before = tree.Tree();
    // The mode is changed after the fixture has written the file; the tree can still be read, so
    // the walk finds its objects and fails at the changes.
    ASSERT_EQ(0, chmod(tree.TreePath().c_str(), 0444));
    std::vector<std::string> args{"-c", "-f", "-n", "J*"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult run = tree.Run(args, "", "Sales.Acme");
    EXPECT_EQ(1, run.exitCode) << run.out;
    const std::string report = tree.Report();
    for (const std::string& line : c.lines) {
      // A line listed twice is expected twice. In the replace case the refused line stands for
      // both Jane and Jim, so the count is 2 on each pass, and a single refusal would fail.
      const auto times = std::count(c.lines.begin(), c.lines.end(), line);
      EXPECT_EQ(static_cast<std::size_t>(times), CountOf(run.out, line)) << line;
      // Screen and report have to agree on the number of times, so a refusal shown but not
      // reported is caught.
      EXPECT_EQ(CountOf(run.out, line), CountOf(report, line)) << line;
    }
    EXPECT_NE(std::string::npos, run.out.find("\n\nTotalObjectCount = 2\n"
                                              "\nReport file (LARKSPUR.RPT) generated.\n"));
    EXPECT_NE(std::string::npos, report.find("\n\nTotalObjectCount = 2\n\n"
                                             "            *** End of Report ***\n"));
    EXPECT_EQ(before, tree.Tree());
    // A refused change must not leave a journal beside the tree file either.
    EXPECT_FALSE(std::filesystem::exists(tree.TreePath() + ".journal"));
  }
}

TEST(EngineGrant, ReplaceFindsTheTrusteeInAnyChunkAndTouchesNoOtherValue) {
  // Bob's value sits among enough others that the ACL is read in several chunks; the values
  // read after his must not take his place as the one to remove.
  std::string users;
  std::vector<std::string> acl;
  // Makes users U100 to U219, each holding one Full Name value on Wide. Bob's value follows that
  // of U105, which makes it the seventh of 121.
  for (int i = 0; i < 120; ++i) {
    const std::string name = "U" + std::to_string(100 + i);
    users += Entry("cn=" + name + ",o=Acme", "inetOrgPerson");
    acl.push_back("1#entry#cn=" + name + ",o=Acme#Full Name");
    if (i == 5) acl.push_back("3#entry#cn=Bob,o=Acme#Full Name");
  }
  // The users come before Wide in the tree text, so the subjects of Wide's ACL are entries of the
  // same tree.
  EngineTree tree(Entry("o=Acme", "organization") + Entry("cn=Bob,o=Acme", "inetOrgPerson") +
                  users + Entry("cn=Wide,o=Acme", "inetOrgPerson", acl));
  const std::string before = tree.Acl("CN=Wide.O=Acme");
  const RunResult run =
      tree.Run({"-x", "-c", "-n", "Wide.Acme", "-t", "Bob.Acme", "-a", "Full_Name", "-r", "W"});
  EXPECT_EQ(0, run.exitCode) << run.err;
  EXPECT_NE(std::string::npos, run.out.find("\nOld rights of [CR   ] cleared, and new rights of\n"
                                            "[W] rights to [Full Name] of [Wide] successfully "));
  std::string expected = before;
  // The 26 characters are the length of Bob's old line with its line break. Should the line be
  // missing, find gives npos and erase throws, so the test can not pass by accident.
  expected.erase(expected.find("3 cn=Bob.o=Acme Full Name\n"), 26);
  // The other 120 lines must be unchanged and in their old order, with the new value, 4 for W, at
  // the end.
  EXPECT_EQ(expected + "4 cn=Bob.o=Acme Full Name\n", tree.Acl("CN=Wide.O=Acme"));
}

// An object name of 240 characters and an attribute name of 250 make one message of 526
// characters, which has to arrive uncut on the screen and in the report.
TEST(EngineGrant, MessagesWithTheLongestNamesAreShownWhole) {
  const std::string object(240, 'j');
  // The name has no underscore, because the program shows one as a blank (Full_Name becomes Full
  // Name) and the expected line repeats the name as it is.
  const std::string attribute(250, 'a');
  EngineTree tree(Entry("o=Acme", "organization") + Entry("cn=Bob,o=Acme", "inetOrgPerson") +
                  Entry("cn=" + object + ",o=Acme", "inetOrgPerson"));
  const RunResult run =
      tree.Run({"-c", "-f", "-n", object + ".Acme", "-t", "Bob.Acme", "-a", attribute, "-r", "R"});
  EXPECT_EQ(0, run.exitCode) << run.err;
  const std::string line = "Attribute [" + attribute + "] of [" + object + "] does not exist.\n\n";
  EXPECT_NE(std::string::npos, run.out.find(line));
  EXPECT_NE(std::string::npos, tree.Report().find(line));
}

}  // namespace
}  // namespace larkspur::testing
