// View mode: context lines, object headers, rows in the three letter tables, the no-rights
// lines and the closing notes.

#include <gtest/gtest.h>

#include "e2e/engine_fixture.h"

namespace larkspur::testing {
namespace {

// Runs view mode on small trees and compares the listing with text put together from ViewHeader,
// Row and the no-rights lines. The main tree has a container with an ACL of its own, a user with
// values of three kinds, a user with an attribute value alone, and an object without an ACL.
// Listing, filtering with -o and the two search depths are checked on it; the other trees cover a
// blank in a container name and text too long for its column or line.
const std::string kTree =
    Entry("o=Acme", "organization") + Entry("cn=Admin,o=Acme", "inetOrgPerson") +
    Entry("ou=Sales,o=Acme", "organizationalUnit", {"16#subtree#cn=Admin,o=Acme#[Entry Rights]"}) +
    Entry("cn=Bob,ou=Sales,o=Acme", "inetOrgPerson",
          {"7#entry#cn=Admin,o=Acme#[Entry Rights]", "35#entry#cn=Bob,ou=Sales,o=Acme#Full Name",
           "21#entry#[Public]#[SMS Rights]"}) +
    Entry("cn=Carol,ou=Sales,o=Acme", "inetOrgPerson",
          {"2#entry#cn=Bob,ou=Sales,o=Acme#Full Name"}) +
    Entry("cn=Thing,ou=Sales,o=Acme", "Top");

// Builds one expected row, with rights given in their brackets. A short attribute is padded to 35
// columns, so "[Entry Rights]" gets 21 blanks and then the two between columns; a longer one is
// kept whole and pushes the rest of the row to the right.
std::string Row(const std::string& attribute, const std::string& rights,
                const std::string& subject) {
  std::string column = attribute;
  if (column.size() < 35) column.resize(35, ' ');
  return column + "  " + rights + "  " + subject + "\n";
}

const std::string kNoRights = "          --- No Rights Assigned ---\n\n";
// Under -o an object with no ACL gets this line, with an empty line after it, and then the next
// one too. An object whose ACL merely lacks object rights, such as Carol, gets the next one alone.
const std::string kNoObjectRightsRead = "          --- No Object Rights Assigned ---\n\n";
const std::string kNoObjectRightsEnd = "          --- No Object Rights Assigned ---\n";
const std::string kNotes =
    "\n\nNote that all NDS object names are relative\nto the context of the named NDS object.\n";

TEST(EngineListing, ListsEveryValueOfEveryObjectInTheSubtree) {
  EngineTree tree(kTree);
  // Viewing must not change the tree, so its text is kept for a comparison after the run.
  const std::string before = tree.Tree();
  const RunResult run = tree.Run({"-v", "-s", "-c", "-f", "-n", "*.Sales.Acme"});
  EXPECT_EQ(0, run.exitCode) << run.out << run.err;

  // The container itself comes back as "Sales.", so its header names the context alone.
  const std::string objects =
      ViewHeader("Organizational Unit: Sales.Acme") + Row("[Entry Rights]", "[    S]", "Admin.") +
      ViewHeader("User: Bob.Sales.Acme") + Row("[Entry Rights]", "[BAD  ]", "Admin.") +
      Row("Full Name", "[CR  S]", "Bob") + Row("[SMS Rights]", "[S R  ]", "[Public]") +
      ViewHeader("User: Carol.Sales.Acme") + Row("Full Name", "[ R   ]", "Bob") +
      ViewHeader("ObjectName: Thing") + kNoRights + "\n\nTotalObjectCount = 4\n" + kNotes;
  // The context is right-aligned in 65 columns and " and below" adds 10, so the line ends at
  // column 75. Bob's 35 on Full Name is 32 + 2 + 1 and shows as [CR  S].
  EXPECT_EQ(kBanner + RightAligned("Search context = <Sales.Acme>", 65) + " and below" + objects +
                "\nReport file (LARKSPUR.RPT) generated.\n",
            run.out);
  // The report repeats the object text exactly, but its context line is not padded and ends with a
  // period. The clock is replaced first, since it differs on each run.
  EXPECT_EQ(
      "Larkspur Version MT-1.10\n\n"
      "Report file (LARKSPUR.RPT) generated on <date> at <time>.\n\n"
      "objectName      = <*.Sales.Acme>\n"
      "Search context = <Sales.Acme> and below.\n" +
          objects + "\n            *** End of Report ***\n",
      WithoutClock(tree.Report()));
  EXPECT_EQ(before, tree.Tree());
}

// With -o the rows are titled [Object rights] instead of [Entry Rights], and Bob's Full Name and
// [SMS Rights] values drop out. All four objects still get a header and are counted.
TEST(EngineListing, ObjectRightsOnlyWithBothNoRightsLines) {
  EngineTree tree(kTree);
  const RunResult run = tree.Run({"-v", "-o", "-s", "-c", "-n", "*.Sales.Acme"});
  EXPECT_EQ(0, run.exitCode) << run.out << run.err;
  EXPECT_EQ(kBanner + RightAligned("Search context = <Sales.Acme>", 65) + " and below" +
                ViewHeader("Organizational Unit: Sales.Acme") +
                Row("[Object rights]", "[    S]", "Admin.") + ViewHeader("User: Bob.Sales.Acme") +
                Row("[Object rights]", "[BAD  ]", "Admin.") + ViewHeader("User: Carol.Sales.Acme") +
                kNoObjectRightsEnd + ViewHeader("ObjectName: Thing") + kNoObjectRightsRead +
                kNoObjectRightsEnd + "\n\nTotalObjectCount = 4\n" + kNotes,
            run.out);
}

TEST(EngineListing, OneLevelNamesRelativeToTheTargetsContainer) {
  EngineTree tree(kTree);
  // The target is named relative to the workstation's context; the listing is relative to
  // the target's container, so Admin is one level up.
  const RunResult run = tree.Run({"-v", "-c", "-n", "Bob.Sales"}, "", "Acme");
  EXPECT_EQ(0, run.exitCode) << run.out << run.err;
  // With " only" the context gets 70 columns instead of 65, so the line again ends at column 75.
  EXPECT_EQ(kBanner + RightAligned("Search context = <Sales.Acme>", 70) + " only" +
                ViewHeader("User: Bob.Sales.Acme") + Row("[Entry Rights]", "[BAD  ]", "Admin.") +
                Row("Full Name", "[CR  S]", "Bob") + Row("[SMS Rights]", "[S R  ]", "[Public]") +
                "\n\nTotalObjectCount = 1\n" + kNotes,
            run.out);
}

TEST(EngineListing, ContainerNameWithABlankIsTheWholeContext) {
  EngineTree tree(
      Entry("o=Acme", "organization") + Entry("ou=Field Sales,o=Acme", "organizationalUnit") +
      Entry("cn=Ann,ou=Field Sales,o=Acme", "inetOrgPerson", {"1#entry#[Public]#[Entry Rights]"}));
  const RunResult run = tree.Run({"-v", "-c", "-n", "A*.OU=Field Sales.O=Acme"});
  EXPECT_EQ(0, run.exitCode) << run.out << run.err;
  // The typed name OU=Field Sales.O=Acme is shown without its types, and the blank must not cut it
  // short.
  EXPECT_NE(std::string::npos, run.out.find("Search context = <Field Sales.Acme> only"));
  EXPECT_NE(std::string::npos, run.out.find(ViewHeader("User: Ann.Field Sales.Acme") +
                                            Row("[Entry Rights]", "[B    ]", "[Public]")));
  EXPECT_NE(std::string::npos, run.out.find("TotalObjectCount = 1\n"));
}

TEST(EngineListing, RowLongerThanTheMessageBufferIsShownAndReportedWhole) {
  // The tree file bounds no protected attribute name, so a row can outgrow the message buffer.
  const std::string attribute(1500, 'a');
  EngineTree tree(Entry("o=Acme", "organization") +
                  Entry("cn=Bob,o=Acme", "inetOrgPerson",
                        {"2#entry#cn=Bob,o=Acme#" + attribute, "1#entry#[Public]#Title"}));
  const RunResult run = tree.Run({"-v", "-c", "-f", "-n", "Bob.Acme"});
  EXPECT_EQ(0, run.exitCode) << run.err;
  // The short Title row comes after the long one to show that the listing goes on with normal
  // columns.
  const std::string rows = ViewHeader("User: Bob.Acme") + Row(attribute, "[ R   ]", "Bob") +
                           Row("Title", "[C    ]", "[Public]") + "\n\nTotalObjectCount = 1\n";
  EXPECT_NE(std::string::npos, run.out.find(rows)) << run.out;
  EXPECT_NE(std::string::npos, tree.Report().find(rows));
}

TEST(EngineListing, LongContextIsCutOnTheScreenAndWholeInTheReport) {
  const std::string unit(60, 'u');
  EngineTree tree(Entry("o=Acme", "organization") +
                  Entry("ou=" + unit + ",o=Acme", "organizationalUnit") +
                  Entry("cn=Ann,ou=" + unit + ",o=Acme", "inetOrgPerson"));
  const RunResult run = tree.Run({"-v", "-c", "-f", "-n", "Ann." + unit + ".Acme"});
  EXPECT_EQ(0, run.exitCode) << run.out << run.err;
  const std::string line = "Search context = <" + unit + ".Acme>";
  // The full line has 84 characters. The screen keeps the first 70, which is 52 of the 60 letters
  // and no closing ">", and puts " only" right after them.
  EXPECT_NE(std::string::npos, run.out.find(kBanner + line.substr(0, 70) + " only\n"));
  EXPECT_NE(std::string::npos, tree.Report().find(line + " only.\n"));
}

}  // namespace
}  // namespace larkspur::testing
