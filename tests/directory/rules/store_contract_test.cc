/*
 * Holds each kind of tree store to one contract: a tree file, two private directory servers and
 * the fake. A test loads a tree as LDIF, gets a TreeStore on it and looks names up to obtain the
 * ids that searching, reading and changing ACLs need. Changes go through Modify, or through
 * StartModify and FinishModify, and are read back from the store that made them and from another
 * opened on the same directory. Expected results are shared by all kinds, except where a server
 * may use its own order or gives no version of its names.
 */
#include "directory/rules/tree_store.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "directory/nwds_codes.h"
#include "support/fake_tree_store.h"
#include "support/shared_server.h"
#include "support/store_look_ups.h"
#include "support/tree_fixture.h"

namespace larkspur {
namespace {

using testing::AclLines;
using testing::BaseClassOf;
using testing::Change;
using testing::Name;
using testing::NameOf;
using testing::SearchAll;
using testing::Text;
using testing::TreeFixture;
using Kind = AclChange::Kind;

// Load and Reopen treat whatever is neither File nor Fake as a server, and ServerOf takes what is
// not Slapd for Ds389. A kind added here needs its branch there, in OnServer if it is a server,
// and in the list at the end with its name.
enum class StoreKind { File, Slapd, Ds389, Fake };

// The contract every store keeps, run over a tree file, over each private directory server
// (slapd, 389) holding the same tree, and over the fake the client's tests use.
class StoreContract : public ::testing::TestWithParam<StoreKind> {
 protected:
  // Puts the tree into the directory under test and opens a store on it.
  std::unique_ptr<TreeStore> Load(const std::string& ldif) {
    if (GetParam() == StoreKind::Fake) {
      // Stores on the fake get a plain pointer to this tree, so it has to outlive them: the
      // fixture owns it, and the stores are locals of the test body, which go first.
      fake_ = std::make_unique<testing::FakeTree>();
      // Not 0, which stands for no version: the test of NamesVersion expects a version from each
      // store that is not on a server.
      fake_->namesVersion = 1;
      std::string fault;
      if (!fake_->Load(ldif, &fault)) {
        ADD_FAILURE() << "the fake tree: " << fault;
        return nullptr;
      }
      return Reopen();
    }
    if (GetParam() == StoreKind::File) {
      file_ = std::make_unique<TreeFixture>(ldif);
      return Reopen();
    }
    std::string error;
    testing::PrivateServer* server = testing::SharedServer(ServerOf(), &error);
    // The servers are shared between tests, so what is there is wiped before this tree is loaded.
    // The chain stops at the first failure, whose text is reported, and the null returned is why
    // tests check the store before using it.
    if (server == nullptr || !server->Wipe(&error) || !server->Load(ldif, &error)) {
      ADD_FAILURE() << "the test server: " << error;
      return nullptr;
    }
    return Reopen();
  }
  // Opens another store on the same directory.
  std::unique_ptr<TreeStore> Reopen() {
    std::string error;
    std::unique_ptr<TreeStore> store;
    if (GetParam() == StoreKind::Fake) {
      store = std::make_unique<testing::FakeTreeStore>(fake_.get());
    } else if (GetParam() == StoreKind::File) {
      store = file_->Open(&error);
    } else {
      testing::PrivateServer* server = testing::SharedServer(ServerOf(), &error);
      // Without a server the store stays null, and the expectation below reports the failure.
      if (server != nullptr) store = testing::OpenServerStore(*server, &error);
    }
    EXPECT_NE(nullptr, store) << error;
    return store;
  }

  bool OnServer() const {
    return GetParam() == StoreKind::Slapd || GetParam() == StoreKind::Ds389;
  }

  // Where a typeless name fits several children, the first in the directory's order wins: the
  // first given for a file; a server has an order of its own.
  testing::Winner Winner() const {
    return OnServer() ? testing::Winner::Any : testing::Winner::First;
  }

 private:
  testing::ServerKind ServerOf() const {
    return GetParam() == StoreKind::Slapd ? testing::ServerKind::Slapd : testing::ServerKind::Ds389;
  }

  // Load sets the one that belongs to the kind under test; on a server both stay null, since the
  // tree lives there.
  std::unique_ptr<TreeFixture> file_;
  std::unique_ptr<testing::FakeTree> fake_;
};

const char* const kTree = testing::kStoreTree;

// The parts of "a | b | c", sorted.
std::multiset<std::string> SortedParts(const std::string& list) {
  // A multiset, because typeless names repeat: ou=Sales and cn=Sales under Acme both appear as
  // Sales.Acme, and both must be counted.
  std::multiset<std::string> parts;
  // In "Acme | Other", 12 characters long, the first part ends at 4 and the next starts at 7; that
  // one ends at 12 and start becomes 15, which ends the loop. An empty list gives one empty part,
  // on both sides of a comparison alike.
  for (std::size_t start = 0; start <= list.size();) {
    std::size_t end = list.find(" | ", start);
    if (end == std::string::npos) end = list.size();
    parts.insert(list.substr(start, end - start));
    start = end + 3;
  }
  return parts;
}

TEST_P(StoreContract, LooksUpTypedAndTypelessNames) {
  auto store = Load(kTree);
  ASSERT_NE(store, nullptr);
  // Where several names are listed with '|', the first is the one the file and the fake must find,
  // while a server may give another of them. An empty text means nothing is found, as for a wrong
  // type or for Bob looked for directly under Acme.
  const std::vector<testing::LookUpCase> kCases = {
      {"Bob.Sales.Acme", "cn=Bob.ou=Sales.o=Acme"},
      {"cn=bob.OU=sales.o=ACME", "cn=Bob.ou=Sales.o=Acme"},
      {"CN=Bob.Sales.o=Acme", "cn=Bob.ou=Sales.o=Acme"},
      {"ou=Bob.Sales.Acme", ""},
      {"Sales.Acme", "ou=Sales.o=Acme|cn=Sales.o=Acme"},  // the first of two children named Sales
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
  ASSERT_NO_FATAL_FAILURE(testing::ExpectLookUps(store.get(), kCases, Winner()));
  EXPECT_TRUE(NameOf(store.get(), kRootEntry).empty());
}

TEST_P(StoreContract, TypelessNamesGoOnBelowEverySiblingOfTheSameName) {
  // A group and a container of one name side by side; the group comes first.
  auto store = Load(
      "dn: o=Acme\nobjectClass: Organization\n\n"
      "dn: cn=Sales,o=Acme\nobjectClass: Group\n\n"
      "dn: ou=Sales,o=Acme\nobjectClass: Organizational Unit\n\n"
      "dn: cn=Bob,ou=Sales,o=Acme\nobjectClass: User\n\n"
      "dn: l=Sales,o=Acme\nobjectClass: Locality\n\n"
      "dn: cn=Bob,l=Sales,o=Acme\nobjectClass: User\n");
  ASSERT_NE(store, nullptr);
  // Bob.Sales.Acme meets the group cn=Sales first, which has no children, so the look-up has to go
  // on to ou=Sales and l=Sales. Typing cn=Sales pins it to the group and finds nothing.
  const std::vector<testing::LookUpCase> kCases = {
      {"Bob.Sales.Acme", "cn=Bob.ou=Sales.o=Acme|cn=Bob.l=Sales.o=Acme"},  // the first Bob
      {"Bob.l=Sales.Acme", "cn=Bob.l=Sales.o=Acme"},
      {"Sales.Acme", "cn=Sales.o=Acme|ou=Sales.o=Acme|l=Sales.o=Acme"},
      {"ou=Sales.Acme", "ou=Sales.o=Acme"},
      {"Bob.cn=Sales.Acme", ""},
  };
  testing::ExpectLookUps(store.get(), kCases, Winner());
}

TEST_P(StoreContract, AMultiValuedRdnIsOneComponentOfJoinedValues) {
  // A plus inside a value beside one joining two values, and a child below the joined name.
  auto store = Load(
      "dn: o=Acme\nobjectClass: Organization\n\n"
      "dn: cn=Barbara Jensen+uid=bjensen,o=Acme\nobjectClass: inetOrgPerson\n"
      "cn: Barbara Jensen\nsn: Jensen\nuid: bjensen\n\n"
      "dn: cn=a\\+b,o=Acme\nobjectClass: groupOfNames\ncn: a+b\n\n"
      "dn: cn=a+sn=b,o=Acme\nobjectClass: person\ncn: a\nsn: b\n\n"
      "dn: ou=x,cn=a+sn=b,o=Acme\nobjectClass: organizationalUnit\n");
  ASSERT_NE(store, nullptr);
  // Types and values are matched part by part in the order of the RDN, so swapping either fails,
  // while an empty type part, as before +uid, matches what stands there. An escaped plus belongs
  // to the value: a\+b is the entry with one naming value, a+b the one with two.
  const std::vector<testing::LookUpCase> kCases = {
      {"Barbara Jensen+bjensen.Acme", "cn+uid=Barbara Jensen+bjensen.o=Acme"},
      {"barbara jensen+BJENSEN.Acme", "cn+uid=Barbara Jensen+bjensen.o=Acme"},
      {"CN+UID=Barbara Jensen+bjensen.Acme", "cn+uid=Barbara Jensen+bjensen.o=Acme"},
      {"+uid=Barbara Jensen+bjensen.Acme", "cn+uid=Barbara Jensen+bjensen.o=Acme"},
      {"uid+cn=Barbara Jensen+bjensen.Acme", ""},
      {"bjensen+Barbara Jensen.Acme", ""},
      {"Barbara Jensen.Acme", ""},
      {"cn=Barbara Jensen+bjensen.Acme", ""},  // one type for two values
      {"a\\+b.Acme", "cn=a\\+b.o=Acme"},
      {"a+b.Acme", "cn+sn=a+b.o=Acme"},
      {"x.a+b.Acme", "ou=x.cn+sn=a+b.o=Acme"},
      {"x.a\\+b.Acme", ""},
  };
  ASSERT_NO_FATAL_FAILURE(testing::ExpectLookUps(store.get(), kCases));
  // A search finds the entry by any of its values, and gives its name whole.
  EntryId acme = 0;
  ASSERT_EQ(0, store->LookUp(Name("Acme"), &acme));
  // Both patterns are asked for as CN, yet bj* fits only the uid value: a value of the RDN counts
  // whichever of its types it belongs to.
  for (const char* pattern : {"bj*", "Barb*"}) {
    SCOPED_TRACE(pattern);
    NWDSCCODE ccode = 0;
    std::string names;
    for (const FoundEntry& e :
         SearchAll(store.get(), acme, SearchScope::Subordinates, {{"CN", pattern}}, &ccode)) {
      // Each name adds its own trailing space, so an entry returned twice, once for each value,
      // would not equal the expected text.
      names += Text(e.name) + " ";
    }
    EXPECT_EQ(0, ccode);
    EXPECT_EQ("cn+uid=Barbara Jensen+bjensen.o=Acme ", names);
  }
  // A grant to it and by it reaches its entry.
  EntryId barbara = 0;
  ASSERT_EQ(0, store->LookUp(Name("Barbara Jensen+bjensen.Acme"), &barbara));
  EXPECT_EQ(0, store->Modify(barbara, {Change(Kind::Add, "Title", "a+b.Acme", 1)}));
  EXPECT_EQ(0, store->Modify(acme, {Change(Kind::Add, "Title", "Barbara Jensen+bjensen.Acme", 2)}));
  // Closing and opening again makes the joined names, one as holder and one as subject, come back
  // from the directory and not from what this store still holds.
  ASSERT_EQ(0, store->Close());
  store = Reopen();
  ASSERT_NE(store, nullptr);
  EXPECT_EQ("1 cn+sn=a+b.o=Acme Title\n",
            AclLines(store.get(), "cn+uid=Barbara Jensen+bjensen.o=Acme"));
  EXPECT_EQ("2 cn+uid=Barbara Jensen+bjensen.o=Acme Title\n", AclLines(store.get(), "Acme"));
}

TEST_P(StoreContract, GivesBaseClassesInNdsNames) {
  struct Case {
    const char* name;
    const char* baseClass;
  };
  // ou=Sales and cn=Sales are typed because both lie under Acme; the bare name would find only one
  // of them.
  const Case kCases[] = {
      {"Acme", "Organization"},
      {"Admin.Acme", "User"},
      {"ou=Sales.Acme", "Organizational Unit"},
      {"Bob.Sales.Acme", "User"},  // the first objectClass value but top decides
      {"cn=Sales.Acme", "Group"},
      {"Other", "Organization"},
  };
  auto store = Load(kTree);
  ASSERT_NE(store, nullptr);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EntryId id = 0;
    ASSERT_EQ(0, store->LookUp(Name(c.name), &id));
    EXPECT_EQ(c.baseClass, BaseClassOf(store.get(), id));
  }
}

TEST_P(StoreContract, SearchesByScopeAndNamingValueInTheDirectorysOrder) {
  struct Case {
    const char* base;  // "" for [Root]
    SearchScope scope;
    std::vector<ValueMatch> matches;
    const char* found;  // names found, typeless, separated by " | "
  };
  // Several matches widen the search: cn=j* with OU=*sales finds entries fitting either one. An
  // empty list takes every entry in scope, and Subordinates stops at direct children, so Bob is
  // missing in the search below Acme. An attribute other than the naming one finds nothing, as
  // OU=jam* shows for Jim.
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
  auto store = Load(kTree);
  ASSERT_NE(store, nullptr);
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.base) + " scope " + std::to_string(static_cast<int>(c.scope)));
    EntryId base = kRootEntry;
    if (*c.base != '\0') {
      ASSERT_EQ(0, store->LookUp(Name(c.base), &base));
    }
    NWDSCCODE ccode = 0;
    const std::vector<FoundEntry> found = SearchAll(store.get(), base, c.scope, c.matches, &ccode);
    ASSERT_EQ(0, ccode);
    std::string names;
    for (const FoundEntry& entry : found) {
      // Each result comes with the entry its name finds.
      EntryId id = kRootEntry;
      EXPECT_EQ(0, store->LookUp(entry.name, &id));
      EXPECT_EQ(id, entry.id) << Text(entry.name);
      if (!names.empty()) names += " | ";
      DirName name = entry.name;
      // Without types the two Sales entries read alike; the look-up above, done with the types
      // still on, has already tied each to its id.
      for (NameComponent& part : name) part.type.clear();
      names += Text(name);
    }
    if (*c.base == '\0' && OnServer()) {
      // A server names its naming contexts in an order of its own (389 not in that of its
      // configuration).
      EXPECT_EQ(SortedParts(c.found), SortedParts(names));
    } else {
      EXPECT_EQ(c.found, names);
    }
  }
  std::unique_ptr<SearchCursor> cursor;
  // No entry has this id, and the refusal comes from Search itself, before there is a cursor to
  // read.
  EXPECT_EQ(ERR_NO_SUCH_ENTRY, store->Search(12345, SearchScope::Subtree, {}, &cursor));
}

TEST_P(StoreContract, ReadsAclValuesInStoredOrder) {
  auto store = Load(kTree);
  ASSERT_NE(store, nullptr);
  // AclLines writes privileges, subject and attribute on a line, or the error code alone if the
  // read fails, which is how an entry without an ACL shows as -603 in the tables below.
  EXPECT_EQ("2 cn=Bob.ou=Sales.o=Acme Full Name\n6 [Public] Login Script\n",
            AclLines(store.get(), "Bob.Sales.Acme"));
  EXPECT_EQ("1 cn=Bob.ou=Sales.o=Acme [SMS Rights]\n",
            AclLines(store.get(), "Jim.Field Sales.Acme"));
  // Having no ACL is an error and not an empty list.
  EXPECT_EQ(std::to_string(ERR_NO_SUCH_ATTRIBUTE), AclLines(store.get(), "Admin.Acme"));
  std::vector<StoredAclValue> values;
  EXPECT_EQ(ERR_NO_SUCH_ENTRY, store->ReadAcl(999, &values));
  // [Root] exists without an entry of its own, so it has no ACL.
  EXPECT_EQ(ERR_NO_SUCH_ATTRIBUTE, store->ReadAcl(kRootEntry, &values));
}

TEST_P(StoreContract, AValuesSubjectIdIsTheEntryItsSubjectFindsOrUnknown) {
  auto store = Load(kTree);
  ASSERT_NE(store, nullptr);
  EntryId bob = kRootEntry;
  EntryId jim = kRootEntry;
  ASSERT_EQ(SUCCESSFUL, store->LookUp(testing::Name("Bob.Sales.Acme"), &bob));
  ASSERT_EQ(SUCCESSFUL, store->LookUp(testing::Name("Jim.Field Sales.Acme"), &jim));
  // Each read twice: the second finds what the first left in the store's room.
  for (int read = 0; read < 2; ++read) {
    for (const EntryId holder : {bob, jim, bob}) {
      std::vector<StoredAclValue> values;
      ASSERT_EQ(SUCCESSFUL, store->ReadAcl(holder, &values));
      for (const StoredAclValue& value : values) {
        // A bracketed subject has no entry, so its id is kRootEntry, the same value an unknown
        // subject has; specialSubject tells the two apart and is looked at first.
        if (!value.specialSubject.empty()) {
          EXPECT_EQ(kRootEntry, value.subjectId) << value.specialSubject;
          continue;
        }
        // Both name Bob; a store that knows the entry gives the one LookUp gives.
        if (GetParam() == StoreKind::File || value.subjectId != kRootEntry) {
          // Only the file store must know the id; another may leave kRootEntry for not known, but
          // an id it does give has to be right.
          EXPECT_EQ(bob, value.subjectId);
        }
      }
    }
  }
}

TEST_P(StoreContract, ModifyAppliesEachRuleAllOrNone) {
  // The ACL Bob has in the loaded tree: a refused change must leave exactly this.
  const char* const kBob = "2 cn=Bob.ou=Sales.o=Acme Full Name\n6 [Public] Login Script\n";
  struct Case {
    const char* what;
    const char* object;
    std::vector<AclChange> changes;
    NWDSCCODE ccode;
    const char* acl;  // the object's ACL afterwards
  };
  // Changes in one call apply in order. Replacing a value works because its removal comes first:
  // adding other privileges for the same subject and attribute is otherwise ERR_DUPLICATE_ACL. The
  // new value then goes to the end, after the one for [Public]. In the all-or-none case two good
  // changes are given up because the third fails. Removing the last value leaves no ACL at all, so
  // the read gives -603 and not an empty text.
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
    // Loaded anew for each case, so a change made by one is not seen by the next.
    auto store = Load(kTree);
    ASSERT_NE(store, nullptr);
    EntryId id = 0;
    ASSERT_EQ(0, store->LookUp(Name(c.object), &id));
    EXPECT_EQ(c.ccode, store->Modify(id, c.changes));
    EXPECT_EQ(c.acl, AclLines(store.get(), c.object));
    // What returned 0 is there at once for another store on the directory, and after Close.
    auto again = Reopen();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(c.acl, AclLines(again.get(), c.object));
    EXPECT_EQ(0, store->Close());
    EXPECT_EQ(c.acl, AclLines(Reopen().get(), c.object));
  }
}

// Several modifications started before their finishes: each is answered as Modify would
// answer it one after the other in the order started, whatever order they are finished in.
TEST_P(StoreContract, ModificationsOnTheirWayFinishInTheOrderTheyStarted) {
  const char* const kBob = "2 cn=Bob.ou=Sales.o=Acme Full Name\n6 [Public] Login Script\n";
  struct Start {
    const char* object;
    std::vector<AclChange> changes;
    NWDSCCODE ccode;  // what Modify gives for it, after the ones before
  };
  struct Case {
    const char* what;
    std::vector<Start> starts;
    std::vector<std::size_t> finishes;  // the tickets, by start, in the order finished
    bool closeFirst;                    // the store is closed before anything is finished
    std::vector<std::pair<const char*, const char*>> acls;  // objects and their ACL afterwards
  };
  // Shared by three cases that differ only in when the tickets are finished and the store closed;
  // codes and ACLs must come out the same.
  const std::vector<Start> threeEntries = {
      {"Bob.Sales.Acme", {Change(Kind::Add, "Title", "Admin.Acme", 2)}, 0},
      {"Admin.Acme", {Change(Kind::Add, "[SMS Rights]", "[Public]", 1)}, 0},
      {"Jim.Field Sales.Acme", {Change(Kind::Add, "Full Name", "Nobody.Acme", 2)},
       ERR_NO_SUCH_ENTRY},
  };
  const std::vector<std::pair<const char*, const char*>> threeEntriesAfter = {
      {"Bob.Sales.Acme", "2 cn=Bob.ou=Sales.o=Acme Full Name\n6 [Public] Login Script\n"
                         "2 cn=Admin.o=Acme Title\n"},
      {"Admin.Acme", "1 [Public] [SMS Rights]\n"},
      {"Jim.Field Sales.Acme", "1 cn=Bob.ou=Sales.o=Acme [SMS Rights]\n"}};
  // In the first one-entry case the tickets are finished as 1, 3, 0, 2. Start 1 repeats the Title
  // value of start 0, so it must get ERR_DUPLICATE_VALUE although it is asked about first;
  // applying changes only at FinishModify would swap the two codes. In the next case the third
  // start finds an ACL already emptied by the two before it and gets ERR_NO_SUCH_VALUE.
  const std::vector<Case> kCases = {
      {"different entries, finished in order", threeEntries, {0, 1, 2}, false, threeEntriesAfter},
      {"different entries, the last finished first", threeEntries, {2, 0, 1}, false,
       threeEntriesAfter},
      {"different entries, the store closed first", threeEntries, {1, 2, 0}, true,
       threeEntriesAfter},
      {"one entry: each change sees the one before",
       {{"Bob.Sales.Acme", {Change(Kind::Add, "Title", "Admin.Acme", 2)}, 0},
        {"Bob.Sales.Acme", {Change(Kind::Add, "Title", "Admin.Acme", 2)}, ERR_DUPLICATE_VALUE},
        {"Bob.Sales.Acme", {Change(Kind::Remove, "Full Name", "Bob.Sales.Acme", 2)}, 0},
        {"Admin.Acme", {Change(Kind::Add, "Title", "Bob.Sales.Acme", 1)}, 0}},
       {1, 3, 0, 2},
       false,
       {{"Bob.Sales.Acme", "6 [Public] Login Script\n2 cn=Admin.o=Acme Title\n"},
        {"Admin.Acme", "1 cn=Bob.ou=Sales.o=Acme Title\n"}}},
      {"one entry: its values removed one by one",
       {{"Bob.Sales.Acme", {Change(Kind::Remove, "Full Name", "Bob.Sales.Acme", 2)}, 0},
        {"Bob.Sales.Acme", {Change(Kind::Remove, "Login Script", "[Public]", 6)}, 0},
        {"Bob.Sales.Acme", {Change(Kind::Remove, "Login Script", "[Public]", 6)},
         ERR_NO_SUCH_VALUE}},
       {2, 1, 0},
       false,
       {{"Bob.Sales.Acme", "-603"}}},
      {"refusals keep their own codes",
       {{"Bob.Sales.Acme", {Change(Kind::Add, "Full Name", "Bob.Sales.Acme", 4)}, ERR_DUPLICATE_ACL},
        {"Admin.Acme", {Change(Kind::Remove, "Title", "Bob.Sales.Acme", 1)}, ERR_NO_SUCH_VALUE},
        {"Jim.Field Sales.Acme", {Change(Kind::Add, "Shoe Size", "Admin.Acme", 1)},
         ERR_NO_SUCH_ATTRIBUTE}},
       {1, 2, 0},
       false,
       {{"Bob.Sales.Acme", kBob}, {"Admin.Acme", "-603"}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    auto store = Load(kTree);
    ASSERT_NE(store, nullptr);
    std::vector<ModifyTicket> tickets;
    for (const Start& start : c.starts) {
      EntryId id = 0;
      ASSERT_EQ(0, store->LookUp(Name(start.object), &id));
      // Tickets keep the places of starts, so one index from finishes serves both. The look-ups
      // for later starts run while earlier modifications are still unfinished.
      tickets.push_back(store->StartModify(id, start.changes));
    }
    if (c.closeFirst) {
      // Close has to carry through what was started, and the results must still be there for
      // FinishModify afterwards.
      EXPECT_EQ(0, store->Close());
    }
    for (std::size_t i : c.finishes) {
      SCOPED_TRACE(i);
      EXPECT_EQ(c.starts[i].ccode, store->FinishModify(tickets[i]));
    }
    // A ticket finished is forgotten.
    EXPECT_EQ(ERR_INVALID_HANDLE, store->FinishModify(tickets.front()));
    // A number far past the last ticket given, so it belongs to no modification.
    EXPECT_EQ(ERR_INVALID_HANDLE, store->FinishModify(tickets.back() + 1000));
    auto again = Reopen();
    ASSERT_NE(again, nullptr);
    for (const auto& [object, acl] : c.acls) {
      SCOPED_TRACE(object);
      // A closed store is not read any more; the second store, opened after the finishes, is
      // checked either way.
      if (!c.closeFirst) {
        EXPECT_EQ(acl, AclLines(store.get(), object));
      }
      EXPECT_EQ(acl, AclLines(again.get(), object));
    }
  }
}

TEST_P(StoreContract, ModifyOfNoEntryIsNoSuchEntry) {
  auto store = Load(kTree);
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(ERR_NO_SUCH_ENTRY,
            store->Modify(kRootEntry, {Change(Kind::Add, "Shoe Size", "Nobody", 1)}));
  // Attribute and subject are both good here, so the refusal can only be about the entry.
  EXPECT_EQ(ERR_NO_SUCH_ENTRY, store->Modify(4000, {Change(Kind::Add, "Title", "Admin.Acme", 1)}));
}

TEST_P(StoreContract, NamesKeepTheirVersionWhileNoEntryIsRenamed) {
  auto store = Load(kTree);
  ASSERT_NE(store, nullptr);
  // Lookups, searches, reads and changes of ACLs rename nothing: a store that gives a version
  // gives the same one throughout; a server others change gives none.
  EntryId bob = kRootEntry;
  ASSERT_EQ(SUCCESSFUL, store->LookUp(Name("Bob.Sales.Acme"), &bob));
  const std::uint64_t version = store->NamesVersion();
  // 0 means no version: both servers must give it, and the file and the fake must not.
  EXPECT_EQ(OnServer(), version == 0);
  NWDSCCODE ccode = SUCCESSFUL;
  SearchAll(store.get(), kRootEntry, SearchScope::Subtree, {}, &ccode);
  ASSERT_EQ(SUCCESSFUL, ccode);
  std::vector<StoredAclValue> values;
  ASSERT_EQ(SUCCESSFUL, store->ReadAcl(bob, &values));
  ASSERT_EQ(SUCCESSFUL,
            store->Modify(bob, {Change(Kind::Add, "Title", "[Public]", 1)}));
  // On a server this compares 0 with 0; elsewhere it fails if a changed ACL counts as a renaming.
  EXPECT_EQ(version, store->NamesVersion());
  EXPECT_EQ(SUCCESSFUL, store->Close());
}

INSTANTIATE_TEST_SUITE_P(EveryStore, StoreContract,
                         ::testing::Values(StoreKind::File, StoreKind::Slapd, StoreKind::Ds389,
                                           StoreKind::Fake),
                         [](const ::testing::TestParamInfo<StoreKind>& info) {
                           // The name ends the test's id, as in
                           // EveryStore/StoreContract.ReadsAclValuesInStoredOrder/Slapd, so one
                           // store can be picked with a filter; without this function gtest would
                           // number the kinds 0 to 3.
                           switch (info.param) {
                             case StoreKind::File: return "File";
                             case StoreKind::Slapd: return "Slapd";
                             case StoreKind::Ds389: return "Ds389";
                             case StoreKind::Fake: return "Fake";
                           }
                           // Not reached for the four kinds. A kind without a case would get the
                           // empty name, which gtest refuses.
                           return "";
                         });

}  // namespace
}  // namespace larkspur
