/*
 * Runs a store over small LDIF trees, each written to a file by a TreeFixture, and compares its
 * answers with expected text or codes. LookUp turns a name into an entry id, and NameOf,
 * BaseClassOf, Search, ReadAcl and Modify take that id. A change goes into a journal beside the
 * tree file first and into the tree file itself at Close. Several tests therefore open the same
 * tree again, before Close, after it or both, to see what was really stored.
 */
#include "directory/ldif_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "directory/nwds_codes.h"
#include "tree_fixture.h"

namespace larkspur {
namespace {

using testing::AclLines;
using testing::Change;
using testing::Name;
using testing::Text;
using testing::TreeFixture;
using Kind = AclChange::Kind;

// The order of the records matters to the expected results: ou=Sales stands before cn=Sales, so a
// bare Sales finds the unit. Bob lists top before his real class, Jim has a second cn value,
// James, under the name commonName, and the ACL of o=Other is what makes pager number a known
// attribute. A change here touches the lookup, class, search, ACL and Modify tables.
const char kTree[] =
    "version: 1\n"
    "\n"
    "dn: o=Acme\n"
    "objectClass: Organization\n"
    "o: Acme\n"
    "ACL: 31#subtree#cn=Admin,o=Acme#[Entry Rights]\n"
    "\n"
    "dn: cn=Admin,o=Acme\n"
    "objectClass: User\n"
    "cn: Admin\n"
    "\n"
    "dn: ou=Sales,o=Acme\n"
    "objectClass: organizationalUnit\n"
    "ou: Sales\n"
    "\n"
    "dn: cn=Bob,ou=Sales,o=Acme\n"
    "objectClass: top\n"
    "objectClass: inetOrgPerson\n"
    "cn: Bob\n"
    "cn: Robert\n"
    "ACL: 2#entry#cn=Bob,ou=Sales,o=Acme#Full Name\n"
    "ACL: 6#subtree#[Public]#Login Script\n"
    "\n"
    "dn: cn=Sales,o=Acme\n"
    "objectClass: groupOfNames\n"
    "cn: Sales\n"
    "\n"
    "dn: ou=Field Sales,o=Acme\n"
    "objectClass: Organizational Unit\n"
    "ou: Field Sales\n"
    "\n"
    "dn:: Y249SsO8cmdlbixvdT1GaWVsZCBTYWxlcyxvPUFjbWU=\n"
    "objectClass: User\n"
    "\n"
    "dn: cn=Jim,ou=Field Sales,o=Acme\n"
    "objectClass: User\n"
    "commonName: James\n"
    "ACL: 1#subtree#cn=Bob,ou=Sales,o=Acme#[SMS Rights]\n"
    "\n"
    "dn: o=Other\n"
    "objectClass: organization\n"
    "ACL: 4#entry#[Public]#pager number\n";

// Names run from the entry up to the top, with dots between the parts. A part without a type
// matches on its value alone, while a typed part must match on both: ou=Bob finds nothing because
// Bob is a cn. Each level must be named, so Bob.Acme fails with Sales left out.
TEST(LdifStore, LooksUpTypedAndTypelessNames) {
  struct Case {
    const char* name;
    const char* found;  // full name found, or "" for ERR_NO_SUCH_ENTRY
  };
  const Case kCases[] = {
      {"Bob.Sales.Acme", "cn=Bob.ou=Sales.o=Acme"},
      {"cn=bob.OU=sales.o=ACME", "cn=Bob.ou=Sales.o=Acme"},
      {"CN=Bob.Sales.o=Acme", "cn=Bob.ou=Sales.o=Acme"},
      {"ou=Bob.Sales.Acme", ""},
      {"Sales.Acme", "ou=Sales.o=Acme"},  // the first in the file of two children named Sales
      {"cn=Sales.Acme", "cn=Sales.o=Acme"},
      {"field sales.acme", "ou=Field Sales.o=Acme"},
      {"J\xC3\xBCrgen.Field Sales.Acme", "cn=J\xC3\xBCrgen.ou=Field Sales.o=Acme"},
      {"J\xC3\x9Crgen.Field Sales.Acme", ""},  // only A to Z fold
      {"Bob.Acme", ""},
      {"Acme", "o=Acme"},
      {"Other", "o=Other"},
      {"Acme.Other", ""},
      {"Nobody", ""},
  };
  TreeFixture tree(kTree);
  auto store = tree.Open();
  ASSERT_NE(store, nullptr);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EntryId id = 0;
    const NWDSCCODE ccode = store->LookUp(Name(c.name), &id);
    if (*c.found == '\0') {
      EXPECT_EQ(ERR_NO_SUCH_ENTRY, ccode);
    } else {
      // Stops the test when the lookup fails, since id then stands for no entry found and its name
      // would mean nothing.
      ASSERT_EQ(0, ccode);
      EXPECT_EQ(c.found, Text(store->NameOf(id)));
    }
  }
  EXPECT_TRUE(store->NameOf(kRootEntry).empty());
}

// The first Sales below Acme is the group, which has no children. A lookup that settled on it
// would miss Bob, so it must go on to the next sibling of that name: Bob.Sales.Acme passes over
// cn=Sales, goes into ou=Sales and takes the Bob there rather than the one in l=Sales.
TEST(LdifStore, TypelessNamesGoOnBelowEverySiblingOfTheSameName) {
  // A group and a container of one name side by side; the group comes first.
  TreeFixture tree(
      "dn: o=Acme\nobjectClass: Organization\n\n"
      "dn: cn=Sales,o=Acme\nobjectClass: Group\n\n"
      "dn: ou=Sales,o=Acme\nobjectClass: Organizational Unit\n\n"
      "dn: cn=Bob,ou=Sales,o=Acme\nobjectClass: User\n\n"
      "dn: l=Sales,o=Acme\nobjectClass: Locality\n\n"
      "dn: cn=Bob,l=Sales,o=Acme\nobjectClass: User\n");
  const struct {
    const char* name;
    const char* found;
  } kCases[] = {
      {"Bob.Sales.Acme", "cn=Bob.ou=Sales.o=Acme"},  // the first in the file of the two Bobs
      {"Bob.l=Sales.Acme", "cn=Bob.l=Sales.o=Acme"},
      {"Sales.Acme", "cn=Sales.o=Acme"},
      {"ou=Sales.Acme", "ou=Sales.o=Acme"},
  };
  auto store = tree.Open();
  ASSERT_NE(store, nullptr);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EntryId id = 0;
    ASSERT_EQ(0, store->LookUp(Name(c.name), &id));
    EXPECT_EQ(c.found, Text(store->NameOf(id)));
  }
  // The type cn leaves the group as the one candidate, so there is no sibling to go on to and the
  // lookup fails.
  EntryId id = 0;
  EXPECT_EQ(ERR_NO_SUCH_ENTRY, store->LookUp(Name("Bob.cn=Sales.Acme"), &id));
}

// The file may spell a class the LDAP way or the NDS way, and BaseClassOf gives the NDS name for
// both: inetOrgPerson becomes User, groupOfNames becomes Group and organizationalUnit becomes
// Organizational Unit.
TEST(LdifStore, GivesBaseClassesInNdsNames) {
  struct Case {
    const char* name;
    const char* baseClass;
  };
  const Case kCases[] = {
      {"Acme", "Organization"},
      {"Admin.Acme", "User"},
      {"ou=Sales.Acme", "Organizational Unit"},
      {"Bob.Sales.Acme", "User"},  // the first objectClass value but top decides
      {"cn=Sales.Acme", "Group"},
      {"Other", "Organization"},
  };
  TreeFixture tree(kTree);
  auto store = tree.Open();
  ASSERT_NE(store, nullptr);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EntryId id = 0;
    ASSERT_EQ(0, store->LookUp(Name(c.name), &id));
    EXPECT_EQ(c.baseClass, store->BaseClassOf(id));
  }
}

// Base takes the base alone, Subordinates its direct children, and Subtree the base with
// everything below it. Matches are joined by "or": cn j* with ou *sales gives two units and two
// users in one list. The root has no record in the file, so Base on it succeeds and finds nothing.
TEST(LdifStore, SearchesByScopeAndNamingValueInFileOrder) {
  struct Case {
    const char* base;  // "" for [Root]
    SearchScope scope;
    // Pairs of attribute type and pattern, where * stands for any run of characters; an empty list
    // lets through every entry in the scope.
    std::vector<ValueMatch> matches;
    const char* found;  // names found, typeless, separated by " | "
  };
  const std::vector<Case> kCases = {
      {"", SearchScope::Subordinates, {}, "Acme | Other"},
      {"", SearchScope::Base, {}, ""},
      {"Acme", SearchScope::Base, {}, "Acme"},
      {"Acme",
       SearchScope::Subordinates,
       {},
       "Admin.Acme | Sales.Acme | Sales.Acme | Field Sales.Acme"},
      {"ou=Sales.Acme", SearchScope::Subtree, {}, "Sales.Acme | Bob.Sales.Acme"},
      {"Acme",
       SearchScope::Subtree,
       {{"CN", "*"}},
       "Admin.Acme | Bob.Sales.Acme | Sales.Acme | "
       "J\xC3\xBCrgen.Field Sales.Acme | Jim.Field Sales.Acme"},
      {"Acme",
       SearchScope::Subtree,
       {{"cn", "j*"}, {"OU", "*sales"}},
       "Sales.Acme | Field Sales.Acme | J\xC3\xBCrgen.Field Sales.Acme | Jim.Field Sales.Acme"},
      {"Acme", SearchScope::Subtree, {{"CN", "rob*"}}, "Bob.Sales.Acme"},  // another value of cn
      {"Acme", SearchScope::Subtree, {{"CN", "jam*"}}, "Jim.Field Sales.Acme"},
      {"Acme", SearchScope::Subtree, {{"OU", "jam*"}}, ""},
      {"Acme", SearchScope::Subtree, {{"O", "acme"}}, "Acme"},
      {"Acme", SearchScope::Subtree, {{"L", "*"}}, ""},
      {"Acme", SearchScope::Subordinates, {{"CN", "*a*"}}, "Admin.Acme | Sales.Acme"},
      {"", SearchScope::Subtree, {{"O", "*"}}, "Acme | Other"},
  };
  TreeFixture tree(kTree);
  auto store = tree.Open();
  ASSERT_NE(store, nullptr);
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.base) + " scope " + std::to_string(static_cast<int>(c.scope)));
    EntryId base = kRootEntry;
    if (*c.base != '\0') {
      ASSERT_EQ(0, store->LookUp(Name(c.base), &base));
    }
    std::vector<EntryId> found;
    ASSERT_EQ(0, store->Search(base, c.scope, c.matches, &found));
    std::string names;
    for (EntryId id : found) {
      if (!names.empty()) names += " | ";
      DirName name = store->NameOf(id);
      // Without types, ou=Sales and cn=Sales both read Sales.Acme, which is why that name stands
      // twice in one of the expected lists.
      for (NameComponent& part : name) part.type.clear();
      names += Text(name);
    }
    EXPECT_EQ(c.found, names);
  }
  // A base id that belongs to no entry is an error, unlike a search that matches nothing, which
  // returns 0 with an empty list.
  std::vector<EntryId> found;
  EXPECT_EQ(ERR_NO_SUCH_ENTRY, store->Search(12345, SearchScope::Subtree, {}, &found));
}

// AclLines prints one line for each value, as privileges, subject and attribute; when the read
// fails it gives the code as a decimal number instead. Subjects come back as dotted names although
// the file holds them as DNs with commas.
TEST(LdifStore, ReadsAclValuesInStoredOrder) {
  TreeFixture tree(kTree);
  auto store = tree.Open();
  ASSERT_NE(store, nullptr);
  EXPECT_EQ("2 cn=Bob.ou=Sales.o=Acme Full Name\n6 [Public] Login Script\n",
            AclLines(store.get(), "Bob.Sales.Acme"));
  EXPECT_EQ("1 cn=Bob.ou=Sales.o=Acme [SMS Rights]\n",
            AclLines(store.get(), "Jim.Field Sales.Acme"));
  EXPECT_EQ(std::to_string(ERR_NO_SUCH_ATTRIBUTE), AclLines(store.get(), "Admin.Acme"));
  std::vector<StoredAclValue> values;
  EXPECT_EQ(ERR_NO_SUCH_ENTRY, store->ReadAcl(999, &values));
  // [Root] exists without an entry of its own in the file, so it has no ACL.
  EXPECT_EQ(ERR_NO_SUCH_ATTRIBUTE, store->ReadAcl(kRootEntry, &values));
}

// An add checks the subject first and the attribute next. One subject and attribute can hold one
// value at most: adding Bob's Full Name again with privileges 2 is ERR_DUPLICATE_VALUE, with 4 it
// is ERR_DUPLICATE_ACL. Scope takes no part in the comparison, as Bob's stored value has scope
// entry while the values added in these tests are written with scope subtree.
TEST(LdifStore, ModifyAppliesEachRuleAllOrNone) {
  // The ACL Bob starts with, which a refused change must leave as it was.
  const char* const kBob = "2 cn=Bob.ou=Sales.o=Acme Full Name\n6 [Public] Login Script\n";
  struct Case {
    const char* what;
    const char* object;
    std::vector<AclChange> changes;
    NWDSCCODE ccode;
    const char* acl;  // the object's ACL afterwards
  };
  // An add takes the subject's spelling from the tree but the attribute's from the caller: CN=BOB
  // becomes cn=Bob while full name stays in lower case. A remove just looks for an equal stored
  // value, so ou=Bob gives ERR_NO_SUCH_VALUE, not ERR_NO_SUCH_ENTRY. A replaced value moves to the
  // end, hence 6 before 7. Once the last value is gone the attribute is gone too, and AclLines
  // prints -603, the number of ERR_NO_SUCH_ATTRIBUTE.
  const std::vector<Case> kCases = {
      {"add",
       "Bob.Sales.Acme",
       {Change(Kind::Add, "[Entry Rights]", "Admin.Acme", 8)},
       0,
       "2 cn=Bob.ou=Sales.o=Acme Full Name\n6 [Public] Login Script\n8 cn=Admin.o=Acme [Entry "
       "Rights]\n"},
      {"subject stored as the tree spells it",
       "Admin.Acme",
       {Change(Kind::Add, "full name", "CN=BOB.OU=SALES.O=ACME", 3)},
       0,
       "3 cn=Bob.ou=Sales.o=Acme full name\n"},
      {"bracketed subject",
       "Admin.Acme",
       {Change(Kind::Add, "[SMS Rights]", "[public]", 1)},
       0,
       "1 [Public] [SMS Rights]\n"},
      {"attribute known from the file",
       "Admin.Acme",
       {Change(Kind::Add, "PAGER NUMBER", "[Root]", 2)},
       0,
       "2 [Root] PAGER NUMBER\n"},
      {"missing subject",
       "Bob.Sales.Acme",
       {Change(Kind::Add, "Full Name", "Nobody.Acme", 2)},
       ERR_NO_SUCH_ENTRY,
       kBob},
      {"unknown bracketed subject",
       "Bob.Sales.Acme",
       {Change(Kind::Add, "Full Name", "[Everyone]", 2)},
       ERR_NO_SUCH_ENTRY,
       kBob},
      {"subject checked before attribute",
       "Bob.Sales.Acme",
       {Change(Kind::Add, "Shoe Size", "Nobody", 2)},
       ERR_NO_SUCH_ENTRY,
       kBob},
      {"unknown attribute",
       "Bob.Sales.Acme",
       {Change(Kind::Add, "Shoe Size", "Admin.Acme", 2)},
       ERR_NO_SUCH_ATTRIBUTE,
       kBob},
      {"same value",
       "Bob.Sales.Acme",
       {Change(Kind::Add, "FULL NAME", "Bob.Sales.Acme", 2)},
       ERR_DUPLICATE_VALUE,
       kBob},
      {"other value, same subject and attribute",
       "Bob.Sales.Acme",
       {Change(Kind::Add, "Full Name", "cn=Bob.ou=Sales.o=Acme", 4)},
       ERR_DUPLICATE_ACL,
       kBob},
      {"remove",
       "Bob.Sales.Acme",
       {Change(Kind::Remove, "full name", "bob.sales.acme", 2)},
       0,
       "6 [Public] Login Script\n"},
      {"remove bracketed",
       "Bob.Sales.Acme",
       {Change(Kind::Remove, "Login Script", "[PUBLIC]", 6)},
       0,
       "2 cn=Bob.ou=Sales.o=Acme Full Name\n"},
      {"remove other privileges",
       "Bob.Sales.Acme",
       {Change(Kind::Remove, "Full Name", "Bob.Sales.Acme", 3)},
       ERR_NO_SUCH_VALUE,
       kBob},
      {"remove with a wrong type",
       "Bob.Sales.Acme",
       {Change(Kind::Remove, "Full Name", "ou=Bob.Sales.Acme", 2)},
       ERR_NO_SUCH_VALUE,
       kBob},
      {"replace in one call",
       "Bob.Sales.Acme",
       {Change(Kind::Remove, "Full Name", "Bob.Sales.Acme", 2),
        Change(Kind::Add, "Full Name", "Bob.Sales.Acme", 7)},
       0,
       "6 [Public] Login Script\n7 cn=Bob.ou=Sales.o=Acme Full Name\n"},
      {"all or none",
       "Bob.Sales.Acme",
       {Change(Kind::Remove, "Full Name", "Bob.Sales.Acme", 2),
        Change(Kind::Add, "Title", "Admin.Acme", 2),
        Change(Kind::Add, "Shoe Size", "Admin.Acme", 2)},
       ERR_NO_SUCH_ATTRIBUTE,
       kBob},
      {"a later change sees an earlier one",
       "Bob.Sales.Acme",
       {Change(Kind::Add, "Title", "Admin.Acme", 2), Change(Kind::Add, "Title", "Admin.Acme", 2)},
       ERR_DUPLICATE_VALUE,
       kBob},
      {"add then remove",
       "Admin.Acme",
       {Change(Kind::Add, "Title", "Bob.Sales.Acme", 2),
        Change(Kind::Remove, "Title", "Bob.Sales.Acme", 2)},
       0,
       "-603"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // Each case gets a tree of its own, since a change that succeeds would alter what the next
    // case starts from.
    TreeFixture tree(kTree);
    auto store = tree.Open();
    ASSERT_NE(store, nullptr);
    EntryId id = 0;
    ASSERT_EQ(0, store->LookUp(Name(c.object), &id));
    EXPECT_EQ(c.ccode, store->Modify(id, c.changes));
    EXPECT_EQ(c.acl, AclLines(store.get(), c.object));
    // What returned 0 is in the journal at once and in the tree file after Close.
    auto again = tree.Open();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(c.acl, AclLines(again.get(), c.object));
    EXPECT_EQ(0, store->Close());
    // The store opened here lives until the end of the whole expression, so the pointer stays
    // valid while AclLines reads through it.
    EXPECT_EQ(c.acl, AclLines(tree.Open().get(), c.object));
  }
}

TEST(LdifStore, WritesBackWhatItDidNotChangeByteForByte) {
  // Mixes what would be lost if records were printed anew: CRLF and LF endings, a folded value,
  // comments, two blank lines in a row, a base64 value, a long line left unfolded and a last line
  // without a line end.
  const std::string kBefore =
      "version: 1\n"
      "# between records\n"
      "\n"
      "dn: o=Acme\r\n"
      "objectClass: Organization\r\n"
      "ACL: 1#subtree#[Public]#[Entry Rights]\r\n"
      "description: crlf\r\n"
      "\r\n"
      "dn: ou=Sales,o=Acme\n"
      "ou: Sales\n"
      "description: a long value fol\n"
      " ded over two lines\n"
      "ACL: 2#entry#[Public]#Description\n"
      "# a comment inside the entry\n"
      "ACL: 3#entry#[Root]#Title\n"
      "ACL: 1#entry#[Public]#Title Of Some Length That Makes The Line Longer Than Seventy Eight "
      "Columns\n"
      "telephoneNumber: 1\n"
      "\n\n"
      "dn: cn=Carol,ou=Sales,o=Acme\n"
      "cn:: Q2Fyb2w=\n"
      "ACL: 1#entry#[Public]#Title\n"
      "\n"
      "dn: cn=Bob,ou=Sales,o=Acme\n"
      "ACL: 1#entry#[Public]#Title";
  // A new value goes after the last ACL line of its record and takes the record's line ending, so
  // Acme's ends in CRLF. The old long line stays in one piece, but Bob's new one is folded after
  // 78 columns; the space that opens its second line marks a continuation and is not part of the
  // value. Bob's last line is given a line end first, or the new value would run on from it.
  const std::string kAfter =
      "version: 1\n"
      "# between records\n"
      "\n"
      "dn: o=Acme\r\n"
      "objectClass: Organization\r\n"
      "ACL: 1#subtree#[Public]#[Entry Rights]\r\n"
      "ACL: 2#subtree#[Root]#[SMS Rights]\r\n"
      "description: crlf\r\n"
      "\r\n"
      "dn: ou=Sales,o=Acme\n"
      "ou: Sales\n"
      "description: a long value fol\n"
      " ded over two lines\n"
      "# a comment inside the entry\n"
      "ACL: 3#entry#[Root]#Title\n"
      "ACL: 1#entry#[Public]#Title Of Some Length That Makes The Line Longer Than Seventy Eight "
      "Columns\n"
      "ACL: 4#subtree#cn=Bob,ou=Sales,o=Acme#Full Name\n"
      "telephoneNumber: 1\n"
      "\n\n"
      "dn: cn=Carol,ou=Sales,o=Acme\n"
      "cn:: Q2Fyb2w=\n"
      "ACL: 1#entry#[Public]#Title\n"
      "\n"
      "dn: cn=Bob,ou=Sales,o=Acme\n"
      "ACL: 1#entry#[Public]#Title\n"
      "ACL: 5#subtree#[Public]#Title Of Some Length That Makes The Line Longer Than S\n"
      " eventy Eight Columns\n";
  TreeFixture tree(kBefore);
  {
    // Opening and closing without a change leaves the file as it was, not even rewritten.
    struct stat before, after;
    ASSERT_EQ(0, stat(tree.Path().c_str(), &before));
    auto store = tree.Open();
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(0, store->Close());
    ASSERT_EQ(0, stat(tree.Path().c_str(), &after));
    // A new file put in the place of the old one would have another inode number.
    EXPECT_EQ(before.st_ino, after.st_ino);
  }
  auto store = tree.Open();
  ASSERT_NE(store, nullptr);
  EntryId acme = 0, sales = 0, bob = 0, carol = 0;
  ASSERT_EQ(0, store->LookUp(Name("Acme"), &acme));
  ASSERT_EQ(0, store->LookUp(Name("Sales.Acme"), &sales));
  ASSERT_EQ(0, store->LookUp(Name("Bob.Sales.Acme"), &bob));
  ASSERT_EQ(0, store->LookUp(Name("Carol.Sales.Acme"), &carol));
  EXPECT_EQ(0, store->Modify(acme, {Change(Kind::Add, "[SMS Rights]", "[Root]", 2)}));
  EXPECT_EQ(0, store->Modify(sales, {Change(Kind::Remove, "Description", "[Public]", 2),
                                     Change(Kind::Add, "Full Name", "Bob.Sales.Acme", 4)}));
  // Accepted as an attribute because an ACL value of Sales already names it, whereas Other Title
  // appears nowhere in the file and is refused.
  const std::string longName =
      "Title Of Some Length That Makes The Line Longer Than Seventy Eight Columns";
  EXPECT_EQ(0, store->Modify(bob, {Change(Kind::Add, longName, "[Public]", 5)}));
  EXPECT_EQ(ERR_NO_SUCH_ATTRIBUTE,
            store->Modify(bob, {Change(Kind::Add, "Other Title", "[Public]", 5)}));
  // Changed and changed back: written as it was.
  EXPECT_EQ(0, store->Modify(carol, {Change(Kind::Remove, "Title", "[Public]", 1)}));
  EXPECT_EQ(0, store->Modify(carol, {Change(Kind::Add, "Title", "[Public]", 1)}));
  EXPECT_EQ(0, store->Close());
  // The file held Carol's value with scope entry, but the one added back has scope subtree, so
  // this line differs from the one in kBefore.
  const std::string carolAfter = "ACL: 1#subtree#[Public]#Title\n";
  std::string expected = kAfter;
  // The search text runs on into Bob's dn because Bob's record holds the same ACL line. The 28
  // characters replaced are that line with its line end, so the blank line and the dn after it
  // stay.
  expected.replace(expected.find("ACL: 1#entry#[Public]#Title\n\ndn: cn=Bob"), 28, carolAfter);
  EXPECT_EQ(expected, tree.Text());
  // Close has moved the changes into the tree file, so nothing may be left in the journal to
  // replay.
  EXPECT_EQ("", tree.Dir().Read("tree.ldif.journal"));
}

// The name has to stay one value when read from the file, written to the journal and folded into
// the tree. Written as plain text, the part after its first line break would read back as an ACL
// value for [Public], and the part after the blank line as another entry.
TEST(LdifStore, NoNameAddsLinesOrEntries) {
  // An entry whose name holds a line break and what looks like LDIF.
  const std::string evil = "X\nACL: 31#subtree#[Public]#[Entry Rights]\n\ndn: o=Evil";
  std::string dn = "cn=" + evil + ",o=Acme";
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string b64;
  // Encodes the DN in base64: three bytes form a 24-bit number that is cut into four 6-bit digits.
  // The bytes of "a\nb" make 0x610A62, which gives 24, 16, 41, 34 and so "YQpi". A last group of
  // two bytes ends in one "=", a group of one byte in two. The casts keep a byte above 127 from
  // spreading its sign into the other bits.
  for (std::size_t i = 0; i < dn.size(); i += 3) {
    const unsigned n = (static_cast<unsigned char>(dn[i]) << 16) |
                       (i + 1 < dn.size() ? static_cast<unsigned char>(dn[i + 1]) << 8 : 0) |
                       (i + 2 < dn.size() ? static_cast<unsigned char>(dn[i + 2]) : 0);
    b64 += kDigits[(n >> 18) & 63];
    b64 += kDigits[(n >> 12) & 63];
    b64 += i + 1 < dn.size() ? kDigits[(n >> 6) & 63] : '=';
    b64 += i + 2 < dn.size() ? kDigits[n & 63] : '=';
  }
  TreeFixture tree("dn: o=Acme\n\ndn:: " + b64 + "\n");
  auto store = tree.Open();
  ASSERT_NE(store, nullptr);
  EntryId acme = 0, odd = 0;
  ASSERT_EQ(0, store->LookUp(Name("Acme"), &acme));
  // Built from parts instead of parsed from text, so that the line breaks and "=" signs stay
  // inside one value; the empty types make both parts typeless.
  ASSERT_EQ(0, store->LookUp(DirName{{"", evil}, {"", "Acme"}}, &odd));
  // A subject without a name does not stand for the root, which has to be written [Root].
  EXPECT_EQ(ERR_NO_SUCH_ENTRY, store->Modify(acme, {Change(Kind::Add, "Title", "", 1)}));
  AclChange change = Change(Kind::Add, "Title", "", 3);
  change.value.subject = DirName{{"", evil}, {"", "Acme"}};
  EXPECT_EQ(0, store->Modify(acme, {change}));
  // A line break in the attribute is caught by the check for known attributes, so the text never
  // reaches the journal.
  EXPECT_EQ(ERR_NO_SUCH_ATTRIBUTE,
            store->Modify(acme, {Change(Kind::Add, "Title\nACL: 1", "[Public]", 1)}));
  {
    // Read back from the journal, before the fold.
    auto replayed = tree.Open();
    ASSERT_NE(replayed, nullptr);
    std::vector<StoredAclValue> values;
    ASSERT_EQ(0, replayed->ReadAcl(acme, &values));
    ASSERT_EQ(1u, values.size());
    EXPECT_EQ(evil, values[0].subject[0].value);
  }
  EXPECT_EQ(0, store->Close());
  auto again = tree.Open();
  ASSERT_NE(again, nullptr);
  std::vector<EntryId> all;
  ASSERT_EQ(0, again->Search(kRootEntry, SearchScope::Subtree, {}, &all));
  // The two are Acme and the odd entry, as the root is not counted; a third would mean that the
  // name had been split into records.
  EXPECT_EQ(2u, all.size());
  std::vector<StoredAclValue> values;
  // Uses the id from the first store, which relies on the same tree giving the same ids when it is
  // opened again.
  ASSERT_EQ(0, again->ReadAcl(acme, &values));
  ASSERT_EQ(1u, values.size());
  EXPECT_EQ(evil, values[0].subject[0].value);
  EXPECT_EQ(std::string::npos, tree.Text().find("dn: o=Evil"));
}

// Close must write through the link to the file it points to. Putting a new file at the link's own
// path would replace the link and leave the real tree without the change.
TEST(LdifStore, FollowsALinkToTheTreeAndKeepsIt) {
  TreeFixture tree(kTree);
  const std::string link = tree.Dir().File("link.ldif");
  ASSERT_EQ(0, symlink(tree.Path().c_str(), link.c_str()));
  std::string error;
  auto store = OpenLdifStore(link, &error);
  ASSERT_NE(store, nullptr) << error;
  EntryId admin = 0;
  ASSERT_EQ(0, store->LookUp(Name("Admin.Acme"), &admin));
  EXPECT_EQ(0, store->Modify(admin, {Change(Kind::Add, "Title", "[Public]", 2)}));
  EXPECT_EQ(0, store->Close());
  struct stat st;
  // Needs lstat, because stat would follow the link and describe the tree file.
  ASSERT_EQ(0, lstat(link.c_str(), &st));
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_NE(std::string::npos, tree.Text().find("ACL: 2#subtree#[Public]#Title"));
}

TEST(LdifStore, SaysWhyATreeCannotBeOpened) {
  TreeFixture tree(kTree);
  std::string error;
  EXPECT_EQ(nullptr, OpenLdifStore(tree.Dir().File("missing.ldif"), &error));
  EXPECT_EQ(
      tree.Dir().File("missing.ldif") + ": cannot open the tree file: No such file or directory",
      error);
  EXPECT_EQ(nullptr, OpenLdifStore(tree.Dir().path(), &error));
  EXPECT_EQ(tree.Dir().path() + ": cannot read the tree file: not a regular file", error);
  // A refused open must not leave a journal behind, so the check for a regular file has to come
  // before one is made.
  EXPECT_NE(0, access(JournalPathFor(tree.Dir().path()).c_str(), F_OK)) << "nothing made beside it";
  // A tree of 2 GiB (a sparse file) is refused from its size: reading it would take the memory.
  ASSERT_EQ(0, truncate(tree.Path().c_str(), 0x80000000LL));
  EXPECT_EQ(nullptr, tree.Open(&error));
  EXPECT_EQ(tree.Path() + ": cannot read the tree file: it is larger than 2 GiB", error);
}

// The root can be searched and named as a subject, but it has no record that could hold an ACL
// value, so changing it fails like an unknown id.
TEST(LdifStore, ModifyOfNoEntryIsNoSuchEntry) {
  TreeFixture tree(kTree);
  auto store = tree.Open();
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(ERR_NO_SUCH_ENTRY,
            store->Modify(kRootEntry, {Change(Kind::Add, "Shoe Size", "Nobody", 1)}));
  // Attribute and subject are both good here, so the code can come from the id alone.
  EXPECT_EQ(ERR_NO_SUCH_ENTRY, store->Modify(4000, {Change(Kind::Add, "Title", "Admin.Acme", 1)}));
}

}  // namespace
}  // namespace larkspur
