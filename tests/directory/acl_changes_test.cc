#include "directory/acl_changes.h"

#include <gtest/gtest.h>

#include "tree_fixture.h"

namespace larkspur {
namespace {

using testing::Change;
using testing::Name;
using Kind = AclChange::Kind;

// Values as a file may hold them: subjects spelled otherwise than the tree spells the objects,
// and two values for one subject and attribute.
const char kTree[] =
    "dn: o=Acme\n"
    "\n"
    "dn: ou=Sales,o=Acme\n"
    "\n"
    "dn: cn=Bob,ou=Sales,o=Acme\n"
    "ACL: 2#entry#CN=bob,OU=SALES,O=acme#Title\n"
    "ACL: 4#entry#cn=Bob,ou=Sales,o=Acme#Title\n"
    "ACL: 1#entry#[public]#Title\n";

std::vector<std::string> Plan(const std::vector<AclChange>& changes, NWDSCCODE* ccode) {
  TreeModel model;
  unsigned long line = 0;
  std::string fault;
  EXPECT_TRUE(model.Load(kTree, &line, &fault)) << fault;
  EntryId bob = 0;
  EXPECT_TRUE(model.LookUp(Name("Bob.Sales.Acme"), &bob));
  std::vector<PlannedValue> acl;
  std::vector<JournalChange> journal;
  *ccode = PlanAclChanges(model, bob, changes, &acl, &journal);
  std::vector<std::string> texts;
  for (const PlannedValue& v : acl) {
    texts.push_back(v.addedText.empty() ? std::string(model.Text(v.slot.text)) : v.addedText);
  }
  return texts;
}

TEST(PlanAclChanges, ComparesSubjectsByComponentsAsTheFileSpellsThem) {
  struct Case {
    const char* what;
    std::vector<AclChange> changes;
    NWDSCCODE ccode;
    std::vector<std::string> acl;
  };
  const std::vector<Case> kCases = {
      {"the same value spelled otherwise",
       {Change(Kind::Add, "title", "Bob.Sales.Acme", 2)},
       ERR_DUPLICATE_VALUE,
       {}},
      {"another value for the subject",
       {Change(Kind::Add, "Title", "Bob.Sales.Acme", 8)},
       ERR_DUPLICATE_ACL,
       {}},
      {"the bracketed subject in another case",
       {Change(Kind::Add, "TITLE", "[Public]", 1)},
       ERR_DUPLICATE_VALUE,
       {}},
      {"removal takes the value with those privileges",
       {Change(Kind::Remove, "Title", "cn=bob.ou=sales.o=acme", 4)},
       0,
       {"2#entry#CN=bob,OU=SALES,O=acme#Title", "1#entry#[public]#Title"}},
      {"removal of both, then a new one",
       {Change(Kind::Remove, "Title", "Bob.Sales.Acme", 2),
        Change(Kind::Remove, "Title", "Bob.Sales.Acme", 4),
        Change(Kind::Add, "Title", "bob.sales.acme", 6)},
       0,
       {"1#entry#[public]#Title", "6#subtree#cn=Bob,ou=Sales,o=Acme#Title"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    NWDSCCODE ccode = 0;
    const std::vector<std::string> acl = Plan(c.changes, &ccode);
    EXPECT_EQ(c.ccode, ccode);
    if (c.ccode == 0) {
      EXPECT_EQ(c.acl, acl);
    }
  }
}

}  // namespace
}  // namespace larkspur
