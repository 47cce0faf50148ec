// The object walk: search batches, ACL read chunks, and targets that match nothing or do not
// exist.

#include <gtest/gtest.h>

#include <cstdio>

#include "e2e/engine_fixture.h"

namespace larkspur::testing {
namespace {

// Zero padding gives each number below 10000 the same width, as in "U0042", so none of these names
// is the beginning of another and a text search for one can't stop at a longer one.
std::string UserName(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "U%04d", i);
  return name;
}

// 300 users directly in Big, 50 more one level down in Deep.
std::string BigTree() {
  std::string ldif = Entry("o=Acme", "organization") + Entry("ou=Big,o=Acme", "organizationalUnit");
  for (int i = 0; i < 300; ++i) {
    ldif += Entry("cn=" + UserName(i) + ",ou=Big,o=Acme", "inetOrgPerson");
  }
  // Parents are written before their children. Deep follows the 300 users of Big, and the subtree
  // case below expects its users last.
  ldif += Entry("ou=Deep,ou=Big,o=Acme", "organizationalUnit");
  for (int i = 300; i < 350; ++i) {
    ldif += Entry("cn=" + UserName(i) + ",ou=Deep,ou=Big,o=Acme", "inetOrgPerson");
  }
  return ldif;
}

// Counting the headers and then finding them in ascending order together show that no object is
// lost, repeated or out of place where one search batch ends and the next begins.
TEST(EngineWalk, WildcardMatchesComeInSeveralBatchesOneLevelAndSubtree) {
  EngineTree tree(BigTree());
  struct Case {
    std::vector<std::string> scope;
    int objects;
  };
  // Without -s only the 300 users directly in Big match; with it the 50 in Deep are added, which
  // makes 350.
  const Case kCases[] = {{{}, 300}, {{"-s"}, 350}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.objects);
    // The -d output carries the "objectCount=<" text that the batch check counts, and -c keeps
    // page prompts out of the transcript.
    std::vector<std::string> args{"-v", "-c", "-d", "-n", "U*.Big.Acme"};
    args.insert(args.end(), c.scope.begin(), c.scope.end());
    const RunResult run = tree.Run(args);
    EXPECT_EQ(0, run.exitCode) << run.err;
    EXPECT_GE(CountOf(run.out, "objectCount=<"), 2u) << "one batch only";
    EXPECT_EQ(static_cast<std::size_t>(c.objects), CountOf(run.out, "     User: U"));
    EXPECT_NE(std::string::npos,
              run.out.find("TotalObjectCount = " + std::to_string(c.objects) + "\n"));
    // Every object once, in the order of the tree.
    std::size_t at = 0;
    for (int i = 0; i < c.objects; ++i) {
      // User 299 is expected as "U0299.Big" and user 300 as "U0300.Deep.Big", since the header
      // shows the containers between the object and the context.
      const std::string header = "     User: " + UserName(i) + (i < 300 ? "" : ".Deep") + ".Big";
      const std::size_t found = run.out.find(header, at);
      ASSERT_NE(std::string::npos, found) << header;
      // The next search starts past this match, so a header that came too early isn't found and
      // the test fails.
      at = found + 1;
    }
  }
}

// One object whose ACL gives each of 150 users compare rights to Full Name.
std::string LongAclTree() {
  std::string ldif = Entry("o=Acme", "organization");
  std::vector<std::string> acl;
  for (int i = 0; i < 150; ++i) {
    ldif += Entry("cn=" + UserName(i) + ",o=Acme", "inetOrgPerson");
    // The rights value alternates: i = 0 gives 1, listed as [C    ], and i = 1 gives 2, listed as
    // [ R   ]. Neighbouring rows therefore differ in rights as well as in name.
    acl.push_back(std::to_string(i % 2 + 1) + "#entry#cn=" + UserName(i) + ",o=Acme#Full Name");
  }
  return ldif + Entry("cn=Wide,o=Acme", "inetOrgPerson", acl);
}

TEST(EngineWalk, AclOfSeveralChunksIsListedWholeAndInOrder) {
  EngineTree tree(LongAclTree());
  const RunResult run = tree.Run({"-v", "-c", "-d", "-n", "Wide.Acme"});
  EXPECT_EQ(0, run.exitCode) << run.err;
  EXPECT_GE(CountOf(run.out, "attrCount       = <1>"), 2u) << "one chunk only";
  std::size_t at = 0;
  for (int i = 0; i < 150; ++i) {
    std::string row = "Full Name";
    // The attribute column is 35 wide: the 9 characters of "Full Name" get 26 spaces, then two
    // more before the rights.
    row.resize(35, ' ');
    row += std::string("  ") + (i % 2 ? "[ R   ]" : "[C    ]") + "  " + UserName(i) + "\n";
    const std::size_t found = run.out.find(row, at);
    ASSERT_NE(std::string::npos, found) << row;
    at = found + 1;
  }
  // A row is counted whether it starts its line or is indented. The character before the name is
  // either a space or a line feed, so no row counts twice, and a total of 150 rules out repeats.
  EXPECT_EQ(150u, CountOf(run.out, "  Full Name") + CountOf(run.out, "\nFull Name"));
}

TEST(EngineWalk, TargetsThatFindNothing) {
  EngineTree tree(Entry("o=Acme", "organization") + Entry("cn=Bob,o=Acme", "inetOrgPerson"));
  const std::string before = tree.Tree();
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string tail;  // the end of the transcript
  };
  // A wildcard without matches ends with code 0 and a count of 0, while a missing container gives
  // code 1. An object named without a wildcard is counted even though it doesn't exist; viewing it
  // ends with code 1, granting on it with 0.
  const Case kCases[] = {
      {{"-v", "-c", "-n", "Q*.Acme"},
       0,
       "\nNo object matching <Q*.Acme> found.\n\n\nTotalObjectCount = 0\n"
       "\n\nNote that all NDS object names are relative\nto the context of the named NDS "
       "object.\n"},
      {{"-c", "-n", "Q*.Acme", "-t", "Bob.Acme", "-a", "Full_Name", "-r", "R"},
       0,
       "\nNo object matching <Q*.Acme> found.\n\n\nTotalObjectCount = 0\n"},
      {{"-v", "-c", "-n", "B*.Nowhere.Acme"},
       1,
       "\n\nNDS object [B*.Nowhere.Acme] does not exist in this tree.\n"
       "Check that your context is correct.\n\n\nTotalObjectCount = 0\n"},
      {{"-v", "-c", "-n", "Zed.Acme"},
       1,
       ViewHeader("ObjectName: Zed") +
           "\nNDS object [Zed.Acme] does not exist in this tree.\n"
           "Check that your context is correct.\n\n\nTotalObjectCount = 1\n"},
      {{"-c", "-n", "Zed.Acme", "-t", "Bob.Acme", "-a", "Full_Name", "-r", "R"},
       0,
       "Object [Zed] does not exist  *or*\nTrustee [.Bob.Acme] does not exist.\n\n"
       "\n\nTotalObjectCount = 1\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.args[2] + " " + c.args[3]);
    const RunResult run = tree.Run(c.args);
    EXPECT_EQ(c.exitCode, run.exitCode) << run.err;
    // A transcript shorter than the tail must stop the test here, because the subtraction below
    // would wrap around and substr would throw.
    ASSERT_GE(run.out.size(), c.tail.size());
    EXPECT_EQ(c.tail, run.out.substr(run.out.size() - c.tail.size())) << run.out;
    // The cases share one tree, so this also shows that no earlier run, the two grants included,
    // left a change behind for a later one.
    EXPECT_EQ(before, tree.Tree());
  }
}

// Ukraine begins with U as well, so only the type in "C=U*" can keep it out. The untyped "U*"
// finds the organization and leaves out both countries.
TEST(EngineWalk, CountryTargetMatchesCountriesOnly) {
  EngineTree tree(Entry("c=US", "country") + Entry("o=Ukraine", "organization") +
                  Entry("c=UK", "country"));
  const RunResult run = tree.Run({"-v", "-c", "-n", "C=U*"});
  EXPECT_EQ(0, run.exitCode) << run.err;
  EXPECT_NE(std::string::npos, run.out.find("     Country: US.[Root]\n"));
  EXPECT_NE(std::string::npos, run.out.find("     Country: UK.[Root]\n"));
  EXPECT_EQ(std::string::npos, run.out.find("Ukraine"));

  const RunResult plain = tree.Run({"-v", "-c", "-n", "U*"});
  EXPECT_NE(std::string::npos, plain.out.find("     Organization: Ukraine.[Root]\n"));
  EXPECT_EQ(std::string::npos, plain.out.find("Country:"));
}

TEST(EngineWalk, AnObjectWhoseNameIsTooLongStopsTheWalkAndIsNamedOnStandardError) {
  // A directory server keeps no naming value of 300 characters.
  if (RunsOnServer()) GTEST_SKIP() << "the server refuses a naming value this long";
  // Written base64 so that its name can carry a carriage return and an escape sequence.
  const std::string dn = "cn=" + std::string(300, 'x') + "\r\x1b[2J,ou=Far,o=Acme";
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string base64;
  // Three bytes become four digits of six bits each. The name has 322 bytes, so the last group
  // holds only the "e" of Acme.
  for (std::size_t i = 0; i < dn.size(); i += 3) {
    const std::string three = dn.substr(i, 3);
    unsigned bits = 0;
    for (std::size_t k = 0; k < 3; ++k) {
      // Absent bytes count as zero bits. The cast keeps a char above 127 from being sign-extended
      // over the bytes already collected.
      bits = bits << 8 | (k < three.size() ? static_cast<unsigned char>(three[k]) : 0u);
    }
    for (std::size_t k = 0; k < 4; ++k) {
      // A group of n bytes fills n + 1 digits and the rest is padding: the single "e" (0x65) gives
      // indexes 25 and 16, hence "ZQ==".
      base64 += k <= three.size() ? kDigits[(bits >> (18 - 6 * k)) & 63] : '=';
    }
  }
  EngineTree tree(Entry("o=Acme", "organization") + Entry("ou=Far,o=Acme", "organizationalUnit") +
                  "dn:: " + base64 + "\nobjectClass: inetOrgPerson\n\n" +
                  Entry("cn=Later,ou=Far,o=Acme", "inetOrgPerson"));
  const RunResult run = tree.Run({"-v", "-c", "-n", "*.Far.Acme"});
  EXPECT_NE(std::string::npos, run.out.find("13. ccode=-353")) << run.out;
  EXPECT_EQ(std::string::npos, run.out.find("Later")) << "the walk stops there";
  // Standard error must hold exactly this message, with the carriage return and the escape
  // character written as \0D and \1B, so that the name can't move the cursor or clear the
  // terminal.
  EXPECT_EQ("The name of the object \"cn=" + std::string(300, 'x') +
                "\\0D\\1B[2J,ou=Far,o=Acme\" is longer than the 256 characters a name may have "
                "here.\n",
            run.err);
}

TEST(EngineWalk, ANameTooLongForAnyBufferIsNamedAndStopsTheWalkAsAShorterOneDoes) {
  // Over 5,000 bytes in 25 components a server keeps, below containers the target does not
  // match: its name relative to the context is longer than any result buffer.
  std::string dn = "ou=Far,o=Acme";
  std::string ldif = Entry("o=Acme", "organization") + Entry(dn, "organizationalUnit");
  // Each pass puts one more container in front of dn and writes it at once, so every parent
  // precedes its child. The names start with M, which keeps them out of L*.
  for (int level = 0; level < 24; ++level) {
    dn = "ou=M" + std::to_string(level) + std::string(200, 'm') + "," + dn;
    ldif += Entry(dn, "organizationalUnit");
  }
  dn = "cn=L" + std::string(200, 'l') + "," + dn;
  ldif += Entry(dn, "inetOrgPerson") + Entry("cn=Later,ou=Far,o=Acme", "inetOrgPerson");
  // The lengths add up to 13 for the base, 4,958 for the 24 containers and 205 for the leaf, 5,176
  // in all. The check guards the premise if the loop is altered.
  ASSERT_GT(dn.size(), 5000u);
  EngineTree tree(ldif);
  const RunResult run = tree.Run({"-v", "-c", "-s", "-n", "L*.Far.Acme"});
  EXPECT_EQ(1, run.exitCode);
  // The same step and code as for the 300-character name are expected, and the total line still
  // appears after the stop.
  EXPECT_NE(std::string::npos, run.out.find("13. ccode=-353")) << run.out;
  EXPECT_EQ(std::string::npos, run.out.find("11. ccode")) << run.out;
  EXPECT_NE(std::string::npos, run.out.find("TotalObjectCount = ")) << run.out;
  // The message carries the whole name, uncut, despite its length.
  EXPECT_EQ("The name of the object \"" + dn +
                "\" is longer than the 256 characters a name may have here.\n",
            run.err);
}

}  // namespace
}  // namespace larkspur::testing
