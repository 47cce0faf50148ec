/*
 * Checks two name comparisons that ignore ASCII case, the second of which also skips the type
 * before each component's value. Every row is compared in both orders, so a result that depended
 * on which name came first would fail.
 */
#include "engine/name_compare.h"

#include <gtest/gtest.h>

namespace larkspur {
namespace {

TEST(SameNameNoCase, FoldsOnlyTheLettersAToZ) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  // The literals with \x9a and \x81 are split because 'b' and 'e' are hex digits and would be read
  // into the escape. '[' and '{' differ by 0x20, just as a capital and its small letter do, so
  // folding by that bit alone would wrongly match them.
  const Case kCases[] = {
      {"[Entry Rights]", "[entry rights]", true},
      {"Bob.Sales.Acme", "BOB.SALES.ACME", true},
      {"ACL", "acl", true},
      {"Bob", "Bob.", false},
      {"", "", true},
      {"Bo", "Bob", false},
      {"\x9a"
       "ber",
       "\x81"
       "ber",
       false},  // code page 850 U and u with diaeresis
      {"[", "{", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(c.same, SameNameNoCase(c.a, c.b));
    EXPECT_EQ(c.same, SameNameNoCase(c.b, c.a));
  }
}

TEST(SameNameAnyType, ComparesTheComponentsWithoutTheirTypes) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  // Types are dropped, not compared: "uid=JDOE" matches "CN=jdoe". A trailing dot still counts as
  // a difference.
  const Case kCases[] = {
      {"UID=jdoe.People.DC=example.DC=com", "jdoe.People.example.com", true},
      {"uid=JDOE.ou=People", "CN=jdoe.OU=people", true},
      {"jdoe.People", "jdoe.Peoples", false},
      {"jdoe.People", "jdoe.People.", false},
      {"jdoe", "jdoe.People", false},
      {"CN=Bob", "Bob", true},
      // An escaped '=' or '.' is part of the value.
      {"a\\=b", "b", false},
      {"CN=a\\=b", "a\\=B", true},
      {"a\\.b.c", "a.b.c", false},
      {"CN=a\\.b.O=c", "a\\.b.c", true},
      {"", "", true},
      {"[Root]", "[root]", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(c.same, SameNameAnyType(c.a, c.b));
    EXPECT_EQ(c.same, SameNameAnyType(c.b, c.a));
  }
}

}  // namespace
}  // namespace larkspur
