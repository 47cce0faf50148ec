/*
 * Checks how a list of ACL changes is planned against the values an entry already holds. Plan
 * turns the outcome into plain texts and also runs the same changes through the variant for
 * checked values, with and without a reusable room, so that one table row tests three calls.
 * SmallDirectory decides which subjects and attributes exist. The last test calls the room variant
 * directly, because there a result could depend on what earlier plans left in the room.
 */
#include "directory/rules/acl_changes.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "directory/rules/dn_text.h"
#include "directory/rules/tree_compare.h"
#include "support/tree_fixture.h"

namespace larkspur {
namespace {

using testing::Change;
using testing::Name;
using Kind = AclChange::Kind;

// Values as a directory may hold them: subjects spelled otherwise than the directory spells
// the objects, and two values for one subject and attribute.
const std::vector<std::string> kValues = {
    "2#entry#CN=bob,OU=SALES,O=acme#Title",
    "4#entry#cn=Bob,ou=Sales,o=Acme#Title",
    "1#entry#[public]#Title",
};

// A directory of Bob.Sales.Acme and Sales.Acme that knows the attribute Title.
class SmallDirectory final : public AclRuleDirectory {
 public:
  // Both known names are parsed and compared with the subject by SameName, so bob.sales.acme finds
  // cn=Bob,ou=Sales,o=Acme. The outputs are written only on a match and carry this directory's own
  // spelling, which the texts of added values are expected to show.
  NWDSCCODE FindSubject(const DirName& subject, DirName* name, std::string* dnText) override {
    for (const char* dn : {"cn=Bob,ou=Sales,o=Acme", "ou=Sales,o=Acme"}) {
      DirName known;
      std::string fault;
      DnTextToName(dn, &known, &fault);
      if (SameName(known, subject)) {
        *name = known;
        *dnText = dn;
        return SUCCESSFUL;
      }
    }
    return ERR_NO_SUCH_ENTRY;
  }
  bool IsKnownAttribute(std::string_view name) override { return EqualsNoCase(name, "Title"); }
};

// Runs the changes against kValues and returns the resulting list as texts, with the result code
// in ccode and the journal edits in edits. The first run is the reference: both checked runs must
// give the same code, list and edits.
std::vector<std::string> Plan(const std::vector<AclChange>& changes, NWDSCCODE* ccode,
                              std::vector<JournalChange>* edits) {
  const std::vector<std::string_view> current(kValues.begin(), kValues.end());
  SmallDirectory directory;
  std::vector<PlannedValue> acl;
  *ccode = PlanAclChanges(current, changes, directory, &acl, edits);
  std::vector<std::string> texts;
  for (const PlannedValue& v : acl) {
    // A kept of zero or more is an index into current, which has the order of kValues; otherwise
    // the value is new and addedText holds it.
    texts.push_back(v.kept >= 0 ? kValues[static_cast<std::size_t>(v.kept)] : v.addedText);
  }
  // Values known to be well formed, split only as far as a rule needs: the same outcome.
  std::vector<PlannedValue> checkedAcl;
  std::vector<JournalChange> checkedEdits;
  EXPECT_EQ(*ccode, PlanCheckedAclChanges(current, changes, directory, &checkedAcl, &checkedEdits));
  EXPECT_EQ(acl.size(), checkedAcl.size());
  // EXPECT_EQ lets the test go on after sizes that differ, so the loop ends with the shorter list
  // to stay in range.
  for (std::size_t i = 0; i < std::min(acl.size(), checkedAcl.size()); ++i) {
    EXPECT_EQ(acl[i].kept, checkedAcl[i].kept);
    EXPECT_EQ(acl[i].addedText, checkedAcl[i].addedText);
  }
  EXPECT_EQ(edits->size(), checkedEdits.size());
  for (std::size_t i = 0; i < std::min(edits->size(), checkedEdits.size()); ++i) {
    EXPECT_EQ((*edits)[i].kind, checkedEdits[i].kind);
    EXPECT_EQ((*edits)[i].text, checkedEdits[i].text);
  }
  // One room, list and edits serve every plan of the tests, one after another, as a store's
  // do: what a plan before left in them never shows.
  static AclPlanRoom room;
  static std::vector<PlannedValue> roomAcl;
  static std::vector<JournalChange> roomEdits;
  EXPECT_EQ(*ccode,
            PlanCheckedAclChanges(current, changes, directory, &roomAcl, &roomEdits, &room));
  EXPECT_EQ(acl.size(), roomAcl.size());
  for (std::size_t i = 0; i < std::min(acl.size(), roomAcl.size()); ++i) {
    EXPECT_EQ(acl[i].kept, roomAcl[i].kept);
    EXPECT_EQ(acl[i].addedText, roomAcl[i].addedText);
  }
  EXPECT_EQ(edits->size(), roomEdits.size());
  for (std::size_t i = 0; i < std::min(edits->size(), roomEdits.size()); ++i) {
    EXPECT_EQ((*edits)[i].kind, roomEdits[i].kind);
    EXPECT_EQ((*edits)[i].text, roomEdits[i].text);
  }
  return texts;
}

TEST(PlanAclChanges, ComparesSubjectsByComponentsAsTheDirectorySpellsThem) {
  struct Case {
    const char* what;
    std::vector<AclChange> changes;
    NWDSCCODE ccode;
    std::vector<std::string> acl;
  };
  // Each row starts from kValues, where Bob holds 2 and 4. Adding 2 again is therefore a duplicate
  // value, while adding 8 is a duplicate ACL for the same subject and attribute. Removing 4 takes
  // only the second text. The removals with odd names show that the attribute must match as a
  // whole: 1#entry#[public]#Title ends in "itle", yet nothing is removed.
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
      {"a subject that is no object", {Change(Kind::Add, "Title", "Eve.Sales.Acme", 2)},
       ERR_NO_SUCH_ENTRY, {}},
      {"an unknown bracketed subject", {Change(Kind::Add, "Title", "[Nobody]", 2)},
       ERR_NO_SUCH_ENTRY, {}},
      {"an attribute the directory does not know",
       {Change(Kind::Add, "Shoe Size", "Bob.Sales.Acme", 2)}, ERR_NO_SUCH_ATTRIBUTE, {}},
      {"removal of a value that is not there",
       {Change(Kind::Remove, "Title", "Bob.Sales.Acme", 8)}, ERR_NO_SUCH_VALUE, {}},
      {"removal for a name that ends the attribute's", {Change(Kind::Remove, "itle", "[Public]", 1)},
       ERR_NO_SUCH_VALUE, {}},
      {"removal for a name holding a '#' that ends a value",
       {Change(Kind::Remove, "[public]#Title", "[Public]", 1)}, ERR_NO_SUCH_VALUE, {}},
      {"a later change sees an earlier one of the same modification",
       {Change(Kind::Add, "Title", "Sales.Acme", 2), Change(Kind::Add, "Title", "Sales.Acme", 2)},
       ERR_DUPLICATE_VALUE, {}},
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
    std::vector<JournalChange> edits;
    const std::vector<std::string> acl = Plan(c.changes, &ccode, &edits);
    EXPECT_EQ(c.ccode, ccode);
    // A refused plan is judged by its code alone; the empty list in the error rows is a filler,
    // not an expectation.
    if (c.ccode == 0) {
      EXPECT_EQ(c.acl, acl);
    }
  }
}

TEST(PlanAclChanges, EditsNameTheStoredTextOfARemovedValueAndTheSubjectAsTheDirectorySpellsIt) {
  NWDSCCODE ccode = 0;
  std::vector<JournalChange> edits;
  Plan({Change(Kind::Remove, "title", "bob.sales.acme", 2),
        Change(Kind::Remove, "Title", "Bob.Sales.Acme", 4),
        Change(Kind::Add, "Title", "BOB.sales.acme", 7)},
       &ccode, &edits);
  ASSERT_EQ(SUCCESSFUL, ccode);
  // Has to end the test on failure, since edits[2] is read below.
  ASSERT_EQ(3u, edits.size());
  EXPECT_EQ(Kind::Remove, edits[0].kind);
  EXPECT_EQ("2#entry#CN=bob,OU=SALES,O=acme#Title", edits[0].text);
  EXPECT_EQ(Kind::Add, edits[2].kind);
  EXPECT_EQ("7#subtree#cn=Bob,ou=Sales,o=Acme#Title", edits[2].text);
}

// Plans in one room, entry after entry, keep the outcome of the last subject compared: it is
// used only for the same text and the same name, however the changes before went.
TEST(PlanAclChanges, ARoomComparesASubjectAgainForAnotherNameOrText) {
  // The two entries differ only in the organization, so with equal privileges, scope and attribute
  // the comparison of the subject alone decides a row.
  const std::vector<std::string> entryA = {"2#entry#cn=Bob,ou=Sales,o=Acme#Title"};
  const std::vector<std::string> entryB = {"2#entry#cn=Bob,ou=Sales,o=Other#Title"};
  struct Case {
    const char* what;
    const std::vector<std::string>* values;
    const char* subject;
    NWDSCCODE ccode;
  };
  // The order of the rows matters, as they share one room. The fourth row keeps the text of the
  // first but types Bob as OU, and the sixth keeps the name of the fifth but changes the text; an
  // outcome wrongly carried over would give the wrong code. SmallDirectory has no Bob.Sales.Other,
  // yet that removal succeeds, so a value can be removed for a subject the directory lacks.
  const std::vector<Case> kCases = {
      {"the trustee", &entryA, "Bob.Sales.Acme", SUCCESSFUL},
      {"the same again", &entryA, "Bob.Sales.Acme", SUCCESSFUL},
      {"another trustee, the same text", &entryA, "Sales.Acme", ERR_NO_SUCH_VALUE},
      {"the trustee, typed otherwise", &entryA, "OU=Bob.OU=Sales.O=Acme", ERR_NO_SUCH_VALUE},
      {"the trustee, typed as the value", &entryA, "CN=Bob.OU=Sales.O=Acme", SUCCESSFUL},
      {"the trustee, another text", &entryB, "CN=Bob.OU=Sales.O=Acme", ERR_NO_SUCH_VALUE},
      {"the trustee, in another case", &entryB, "bob.sales.other", SUCCESSFUL},
      {"the first text again", &entryA, "bob.sales.other", ERR_NO_SUCH_VALUE},
  };
  SmallDirectory directory;
  AclPlanRoom room;
  std::vector<PlannedValue> acl;
  std::vector<JournalChange> edits;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::string_view> current(c.values->begin(), c.values->end());
    EXPECT_EQ(c.ccode, PlanCheckedAclChanges(current, {Change(Kind::Remove, "Title", c.subject, 2)},
                                             directory, &acl, &edits, &room));
  }
}

}  // namespace
}  // namespace larkspur
