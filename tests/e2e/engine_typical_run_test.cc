// The road of a typical run: read and compare rights to Full Name for every object whose name
// begins with J, anywhere below the current context, with a report.

#include <gtest/gtest.h>

#include "e2e/engine_fixture.h"

namespace larkspur::testing {
namespace {

// Four names begin with J, but Jill sits above the context Sales.Acme, so three objects are to be
// granted. Bob is the trustee and does not match J*.
const std::string kTree =
    Entry("o=Acme", "organization") + Entry("ou=Sales,o=Acme", "organizationalUnit") +
    Entry("cn=Bob,ou=Sales,o=Acme", "inetOrgPerson") +
    Entry("cn=Jane,ou=Sales,o=Acme", "inetOrgPerson") +
    Entry("ou=East,ou=Sales,o=Acme", "organizationalUnit") +
    Entry("cn=Jim,ou=East,ou=Sales,o=Acme", "inetOrgPerson") +
    Entry("cn=Joe,ou=Sales,o=Acme", "inetOrgPerson") + Entry("cn=Jill,o=Acme", "inetOrgPerson");

TEST(EngineTypicalRun, GrantsToEveryMatchBelowTheContextAndReportsIt) {
  EngineTree tree(kTree);
  const RunResult run = tree.Run(
      {"-n", "J*", "-t", "Bob", "-a", "Full_Name", "-r", "RC", "-s", "-f"}, "", "Sales.Acme");
  EXPECT_EQ(0, run.exitCode) << run.out << run.err;

  // The % marks the place of the object's name. Objects are named relative to the context, as
  // Jim.East, while the trustee typed as Bob appears in full with a leading dot.
  const std::string granted =
      "[RC] rights to [Full Name] of [%] successfully granted to "
      "[.Bob.Sales.Acme].\n";
  auto line = [&granted](const std::string& object) {
    std::string text = granted;
    text.replace(text.find('%'), 1, object);
    return text;
  };
  // Jim.East comes between Jane and Joe because East stands between them in the tree.
  const std::string work =
      line("Jane") + line("Jim.East") + line("Joe") + "\n\nTotalObjectCount = 3\n";
  EXPECT_EQ(kBanner + RightAligned("Current context = <Sales.Acme>", 75) + "\n\n" + work +
                "\nReport file (LARKSPUR.RPT) generated.\n",
            run.out);
  // WithoutClock puts fixed marks in place of the date and time, which lets the whole report be
  // compared.
  EXPECT_EQ(
      "Larkspur Version MT-1.10\n\n"
      "Report file (LARKSPUR.RPT) generated on <date> at <time>.\n\n"
      "objectName      = <J*>\n"
      "TrusteeName     = <Bob>\n"
      "AttributeName   = <Full Name>\n"
      "RightsList      = <RC>\n\n"
      "Current context = <Sales.Acme>\n\n" +
          work + "\n            *** End of Report ***\n",
      WithoutClock(tree.Report()));

  for (const char* object :
       {"CN=Jane.OU=Sales.O=Acme", "CN=Jim.OU=East.OU=Sales.O=Acme", "CN=Joe.OU=Sales.O=Acme"}) {
    SCOPED_TRACE(object);
    // RC is the mask 3: compare is 1 and read is 2.
    EXPECT_EQ("3 cn=Bob.ou=Sales.o=Acme Full Name\n", tree.Acl(object));
  }
  EXPECT_EQ("", tree.Acl("CN=Jill.O=Acme"));
}

}  // namespace
}  // namespace larkspur::testing
