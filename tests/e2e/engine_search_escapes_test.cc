// Targets whose object part holds characters that are special in names or in LDAP filters: the
// name's escapes are taken off before the search compares, a typed "\*" is a star and not a
// wildcard, and the filter a server gets holds each of them as the value's own character.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e/engine_fixture.h"

namespace larkspur::testing {
namespace {

// Each odd name beside a sibling that a pattern which kept an escape, or read one as a
// wildcard, would find instead or as well.
const std::string kOddTree =
    Entry("o=Acme", "organization") + Entry("cn=Admin,o=Acme", "inetOrgPerson") +
    Entry("ou=Odd,o=Acme", "organizationalUnit") +
    Entry("cn=x)(cn\\=y,ou=Odd,o=Acme", "inetOrgPerson") +
    Entry("cn=x)(cnZy,ou=Odd,o=Acme", "inetOrgPerson") +
    Entry("cn=st*ar,ou=Odd,o=Acme", "inetOrgPerson") +
    Entry("cn=stXar,ou=Odd,o=Acme", "inetOrgPerson") +
    Entry("cn=back\\\\slash,ou=Odd,o=Acme", "inetOrgPerson") +
    Entry("cn=backslash,ou=Odd,o=Acme", "inetOrgPerson") +
    Entry("cn=do.t,ou=Odd,o=Acme", "inetOrgPerson") +
    Entry("cn=dot,ou=Odd,o=Acme", "inetOrgPerson") +
    Entry("cn=pa(ren),ou=Odd,o=Acme", "inetOrgPerson");

// The objects a listing shows, by their headers, in the order given.
std::vector<std::string> Listed(const std::string& out) {
  std::vector<std::string> names;
  const std::string lead = "\n     User: ";
  for (std::size_t at = out.find(lead); at != std::string::npos; at = out.find(lead, at + 1)) {
    const std::size_t from = at + lead.size();
    names.push_back(out.substr(from, out.find(".Odd.Acme\n", from) - from));
  }
  return names;
}

TEST(EngineSearchEscapes, EscapedCharactersOfATargetAreTheNamesOwn) {
  EngineTree tree(kOddTree);
  struct Case {
    std::string target;                 // the object part, in Odd.Acme
    std::vector<std::string> expected;  // as the headers show them
  };
  const Case kCases[] = {
      {"x)(cn\\=*", {"x)(cn\\=y"}},
      {"x)(*", {"x)(cnZy", "x)(cn\\=y"}},
      {"st\\**", {"st*ar"}},
      {"st\\*ar", {"st*ar"}},
      {"st*ar", {"st*ar", "stXar"}},
      {"back\\\\*", {"back\\\\slash"}},
      {"*\\\\*", {"back\\\\slash"}},
      {"do\\.*", {"do\\.t"}},
      {"*(*)", {"pa(ren)"}},
      {"*\\*", {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.target);
    const RunResult run = tree.Run({"-v", "-c", "-n", c.target + ".Odd.Acme"});
    EXPECT_EQ(0, run.exitCode) << run.err;
    std::vector<std::string> listed = Listed(run.out);
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(c.expected, listed) << run.out;
  }
}

TEST(EngineSearchEscapes, AGrantByAnEscapedTargetChangesThatObjectAlone) {
  EngineTree tree(kOddTree);
  const RunResult run = tree.Run(
      {"-c", "-n", "x)(cn\\=*.Odd.Acme", "-t", ".Admin.Acme", "-a", "Full_Name", "-r", "R"});
  EXPECT_EQ(0, run.exitCode) << run.err;
  EXPECT_NE(std::string::npos, run.out.find("TotalObjectCount = 1\n")) << run.out;
  const RunResult list = tree.Run({"-v", "-c", "-n", "x)(*.Odd.Acme"});
  const std::string granted = "Full Name                            [ R   ]  Admin.\n";
  const std::size_t odd = list.out.find("User: x)(cn\\=y.Odd.Acme\n");
  const std::size_t sibling = list.out.find("User: x)(cnZy.Odd.Acme\n");
  ASSERT_NE(std::string::npos, odd) << list.out;
  ASSERT_NE(std::string::npos, sibling) << list.out;
  EXPECT_EQ(1u, CountOf(list.out, granted)) << list.out;
  const std::size_t row = list.out.find(granted);
  EXPECT_TRUE(odd < row && (row < sibling || sibling < odd)) << list.out;
}

}  // namespace
}  // namespace larkspur::testing
