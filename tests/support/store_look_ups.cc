/*
 * Runs a table of name lookups against any TreeStore, comparing the return code and then the full
 * name read back from the entry id.
 */
#include "support/store_look_ups.h"

#include <gtest/gtest.h>

#include <string>

#include "directory/nwds_codes.h"
#include "support/tree_fixture.h"

namespace larkspur::testing {

void ExpectLookUps(TreeStore* store, const std::vector<LookUpCase>& cases, Winner winner) {
  for (const LookUpCase& c : cases) {
    SCOPED_TRACE(c.name);
    EntryId id = 0;
    const NWDSCCODE ccode = store->LookUp(Name(c.name), &id);
    if (*c.found == '\0') {
      EXPECT_EQ(ERR_NO_SUCH_ENTRY, ccode);
      continue;
    }
    ASSERT_EQ(0, ccode);
    const std::string found = Text(NameOf(store, id));
    const std::string alternatives = c.found;
    if (winner == Winner::First) {
      EXPECT_EQ(alternatives.substr(0, alternatives.find('|')), found);
    } else {
      // The bars on both sides make only whole names match: "Bob.Acme" is not found in
      // "|Bob.Acme.Other|", though it is a substring.
      EXPECT_NE(std::string::npos, ("|" + alternatives + "|").find("|" + found + "|")) << found;
    }
  }
}

}  // namespace larkspur::testing
