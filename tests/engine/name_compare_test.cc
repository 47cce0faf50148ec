/*
 * Checks that SameNameNoCase ignores case for ASCII letters alone and gives the same answer with
 * its arguments swapped.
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
  // '[' and '{' differ only in bit 0x20, just as 'A' and 'a' do, so folding by that bit alone
  // would fail. The split literals keep "be" out of the hex escape.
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

}  // namespace
}  // namespace larkspur
