// What only the store over a directory server does: changes others make between a read and a
// write, a connection lost under a modification, and the names above the naming contexts.

#include "directory/server/ldap_store.h"

#include <gtest/gtest.h>
#include <ldap.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>

#include "support/shared_server.h"
#include "support/store_look_ups.h"
#include "support/tree_fixture.h"

namespace larkspur {
namespace {

using testing::AclLines;
using testing::Change;
using testing::Name;
using testing::SearchAll;
using testing::PrivateServer;
using Kind = AclChange::Kind;

const char kTree[] =
    "dn: o=Acme\nobjectClass: Organization\no: Acme\n\n"
    "dn: cn=Admin,o=Acme\nobjectClass: User\ncn: Admin\n\n"
    "dn: cn=Bob,o=Acme\nobjectClass: User\ncn: Bob\n"
    "ACL: 2#entry#cn=Bob,o=Acme#Full Name\n";

// Runs on each private server, slapd and 389.
class LdapStoreTest : public ::testing::TestWithParam<testing::ServerKind> {
 protected:
  void SetUp() override {
    std::string error;
    server_ = testing::SharedServer(GetParam(), &error);
    ASSERT_NE(nullptr, server_) << error;
    ASSERT_TRUE(server_->Wipe(&error) && server_->Load(kTree, &error)) << error;
  }
  std::unique_ptr<TreeStore> Open() {
    std::string error;
    std::unique_ptr<TreeStore> store = testing::OpenServerStore(*server_, &error);
    EXPECT_NE(nullptr, store) << error;
    return store;
  }
  PrivateServer* server_ = nullptr;
};

TEST_P(LdapStoreTest, AChangeMadeBetweenTheReadAndTheWriteIsSeenAndTheRulesAskedAgain) {
  auto first = Open();
  auto other = Open();
  ASSERT_TRUE(first && other);
  EntryId bob = 0;
  ASSERT_EQ(0, first->LookUp(Name("Bob.Acme"), &bob));
  ASSERT_EQ("2 cn=Bob.o=Acme Full Name\n", AclLines(first.get(), "Bob.Acme"));
  // Someone else gives Admin rights after the first store read the entry.
  EntryId otherBob = 0;
  ASSERT_EQ(0, other->LookUp(Name("Bob.Acme"), &otherBob));
  ASSERT_EQ(0, other->Modify(otherBob, {Change(Kind::Add, "Title", "Admin.Acme", 3)}));

  EXPECT_EQ(ERR_DUPLICATE_VALUE, first->Modify(bob, {Change(Kind::Add, "Title", "Admin.Acme", 3)}));
  EXPECT_EQ(ERR_DUPLICATE_ACL, first->Modify(bob, {Change(Kind::Add, "Title", "Admin.Acme", 7)}));
  EXPECT_EQ(ERR_NO_SUCH_VALUE,
            first->Modify(bob, {Change(Kind::Remove, "Title", "Admin.Acme", 7)}));
  EXPECT_EQ(0, other->Modify(otherBob, {Change(Kind::Remove, "Title", "Admin.Acme", 3)}));
  EXPECT_EQ(ERR_NO_SUCH_VALUE,
            first->Modify(bob, {Change(Kind::Remove, "Title", "Admin.Acme", 3)}));
  EXPECT_EQ(std::vector<std::string>{"2#entry#cn=Bob,o=Acme#Full Name"},
            server_->AclValues("cn=Bob,o=Acme"));
}

// One change another client makes between the store's read and its write, and what the
// store's change must come to: the outcome a tree file gives for the two changes one after the
// other.
struct Race {
  const char* name;
  const char* between;  // the other client's modification of Bob, as ldapmodify reads it
  std::vector<AclChange> changes;
  NWDSCCODE outcome;
  std::vector<std::string> after;  // Bob's values then
};

const char kBobFullName[] = "2#entry#cn=Bob,o=Acme#Full Name";

std::vector<Race> Races() {
  const char* addAdmin = "add: ACL\nACL: 7#entry#cn=Admin,o=Acme#Telephone Number\n";
  const char* addTitle = "add: ACL\nACL: 3#subtree#cn=Admin,o=Acme#Title\n";
  const char* removeBob = "delete: ACL\nACL: 2#entry#cn=Bob,o=Acme#Full Name\n";
  const char* swapBob =
      "delete: ACL\nACL: 2#entry#cn=Bob,o=Acme#Full Name\n-\n"
      "add: ACL\nACL: 6#entry#cn=Bob,o=Acme#Full Name\n";
  // What a grant that clears the trustee's rights first asks: the value read, then the new one.
  const std::vector<AclChange> replaceBob = {Change(Kind::Remove, "Full Name", "Bob.Acme", 2),
                                             Change(Kind::Add, "Full Name", "Bob.Acme", 4)};
  const char* bobGiven4 = "4#subtree#cn=Bob,o=Acme#Full Name";
  return {
      {"add in between: the same trustee and attribute", addAdmin,
       {Change(Kind::Add, "Telephone Number", "Admin.Acme", 3)}, ERR_DUPLICATE_ACL,
       {kBobFullName, "7#entry#cn=Admin,o=Acme#Telephone Number"}},
      {"add in between: another attribute", addTitle,
       {Change(Kind::Add, "Telephone Number", "Admin.Acme", 3)}, SUCCESSFUL,
       {kBobFullName, "3#subtree#cn=Admin,o=Acme#Title", "3#subtree#cn=Admin,o=Acme#Telephone Number"}},
      {"add in between: the same value", addTitle, {Change(Kind::Add, "Title", "Admin.Acme", 3)},
       ERR_DUPLICATE_VALUE, {kBobFullName, "3#subtree#cn=Admin,o=Acme#Title"}},
      {"remove in between: a replacement adds", removeBob, replaceBob, SUCCESSFUL, {bobGiven4}},
      {"remove in between: a removal finds nothing", removeBob,
       {Change(Kind::Remove, "Full Name", "Bob.Acme", 2)}, ERR_NO_SUCH_VALUE, {}},
      {"swap in between: a replacement replaces the value held now", swapBob, replaceBob,
       SUCCESSFUL, {bobGiven4}},
      {"swap in between: a removal finds nothing", swapBob,
       {Change(Kind::Remove, "Full Name", "Bob.Acme", 2)}, ERR_NO_SUCH_VALUE,
       {"6#entry#cn=Bob,o=Acme#Full Name"}},
  };
}

// The other client's change comes through the store's hook, right before the store sends its
// modify: the server has the entry the store planned from changed under it. The same again
// with two more modifications on their way behind the raced one, finished before it: the raced
// one is planned again alone, in its place, and the two behind keep their own answers.
TEST_P(LdapStoreTest, AChangeMadeRightBeforeTheWriteGivesWhatTheRulesGiveOnTheEntryThen) {
  for (const bool behind : {false, true}) {
    for (const Race& race : Races()) {
      SCOPED_TRACE(std::string(race.name) + (behind ? ", two more on their way" : ""));
      std::string error;
      ASSERT_TRUE(server_->Wipe(&error) && server_->Load(kTree, &error)) << error;
      auto store = Open();
      ASSERT_NE(nullptr, store);
      auto* ldap = dynamic_cast<LdapStore*>(store.get());
      ASSERT_NE(nullptr, ldap);
      EntryId bob = 0, admin = 0, acme = 0;
      ASSERT_EQ(0, store->LookUp(Name("Bob.Acme"), &bob));
      ASSERT_EQ(0, store->LookUp(Name("Admin.Acme"), &admin));
      ASSERT_EQ(0, store->LookUp(Name("Acme"), &acme));
      ASSERT_EQ("2 cn=Bob.o=Acme Full Name\n", AclLines(store.get(), "Bob.Acme"));
      int calls = 0;
      ldap->SetBetweenReadAndWrite([&](const std::string& dn) {
        if (calls++ > 0) return;
        const testing::RunResult changed = server_->AsManager(
            {"ldapmodify"}, "dn: " + dn + "\nchangetype: modify\n" + race.between);
        EXPECT_EQ(0, changed.exitCode) << changed.err;
      });
      const ModifyTicket raced = store->StartModify(bob, race.changes);
      if (behind) {
        const ModifyTicket second =
            store->StartModify(admin, {Change(Kind::Add, "Title", "[Public]", 1)});
        const ModifyTicket third =
            store->StartModify(acme, {Change(Kind::Add, "Title", "Admin.Acme", 2)});
        EXPECT_EQ(0, store->FinishModify(third));
        EXPECT_EQ(0, store->FinishModify(second));
        EXPECT_EQ(std::vector<std::string>{"1#subtree#[Public]#Title"},
                  server_->AclValues("cn=Admin,o=Acme"));
        EXPECT_EQ(std::vector<std::string>{"2#subtree#cn=Admin,o=Acme#Title"},
                  server_->AclValues("o=Acme"));
      }
      EXPECT_EQ(race.outcome, store->FinishModify(raced));
      EXPECT_GT(calls, 0);
      std::vector<std::string> after = server_->AclValues("cn=Bob,o=Acme");
      std::vector<std::string> expected = race.after;
      std::sort(after.begin(), after.end());
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(expected, after);
      // The store's own view is the server's.
      ldap->SetBetweenReadAndWrite(nullptr);
      const std::string lines = AclLines(store.get(), "Bob.Acme");
      EXPECT_EQ(expected.size(),
                static_cast<std::size_t>(std::count(lines.begin(), lines.end(), '\n')));
    }
  }
}

TEST_P(LdapStoreTest, AModificationWhoseConnectionIsLostIsOnlyASuccessWhenTheServerHoldsIt) {
  auto store = Open();
  ASSERT_NE(nullptr, store);
  auto* ldap = dynamic_cast<LdapStore*>(store.get());
  ASSERT_NE(nullptr, ldap);
  EntryId bob = 0;
  ASSERT_EQ(0, store->LookUp(Name("Bob.Acme"), &bob));
  ASSERT_EQ("2 cn=Bob.o=Acme Full Name\n", AclLines(store.get(), "Bob.Acme"));
  // The trustee is known from then on, so the modify is the next request.
  ASSERT_EQ(ERR_DUPLICATE_VALUE,
            store->Modify(bob, {Change(Kind::Add, "Full Name", "Bob.Acme", 2)}));
  // The connection breaks before the request reaches the server.
  int fd = -1;
  ASSERT_EQ(LDAP_OPT_SUCCESS, ldap_get_option(ldap->Handle(), LDAP_OPT_DESC, &fd));
  ASSERT_EQ(0, shutdown(fd, SHUT_RDWR));
  EXPECT_EQ(ERR_TRANSPORT_FAILURE, store->Modify(bob, {Change(Kind::Add, "Title", "Bob.Acme", 3)}));
  EXPECT_EQ(std::vector<std::string>{"2#entry#cn=Bob,o=Acme#Full Name"},
            server_->AclValues("cn=Bob,o=Acme"));
  // The store goes on over a new connection.
  EXPECT_EQ(0, store->Modify(bob, {Change(Kind::Add, "Title", "Bob.Acme", 3)}));
  EXPECT_EQ((std::vector<std::string>{"2#entry#cn=Bob,o=Acme#Full Name",
                                      "3#subtree#cn=Bob,o=Acme#Title"}),
            server_->AclValues("cn=Bob,o=Acme"));
}

// A request of another kind that finds the connection lost (here a lookup) takes the answers
// of the modifications on their way with it: each is settled by reading its entry, none is sent
// again, and one sent over the new connection is answered as usual. Bob's goes over the store's
// connection, the one cut; Admin's over the second, where its answer is taken as it comes.
TEST_P(LdapStoreTest, AConnectionLostUnderAnotherRequestSettlesTheModificationsOnTheirWay) {
  auto store = Open();
  ASSERT_NE(nullptr, store);
  auto* ldap = dynamic_cast<LdapStore*>(store.get());
  ASSERT_NE(nullptr, ldap);
  EntryId bob = 0, admin = 0, acme = 0;
  ASSERT_EQ(0, store->LookUp(Name("Bob.Acme"), &bob));
  ASSERT_EQ(0, store->LookUp(Name("Admin.Acme"), &admin));
  ASSERT_EQ(0, store->LookUp(Name("Acme"), &acme));
  const std::vector<AclChange> grant = {Change(Kind::Add, "Title", "[Public]", 1)};
  const auto holds = [&](const char* dn) {
    const std::vector<std::string> values = server_->AclValues(dn);
    return std::find(values.begin(), values.end(), "1#subtree#[Public]#Title") != values.end();
  };
  const ModifyTicket first = store->StartModify(bob, grant);
  const ModifyTicket second = store->StartModify(admin, grant);
  // The server applies both; their answers wait, unread, on the connection that breaks.
  for (int i = 0; i < 250 && !(holds("cn=Bob,o=Acme") && holds("cn=Admin,o=Acme")); ++i) {
    usleep(20000);
  }
  ASSERT_TRUE(holds("cn=Bob,o=Acme") && holds("cn=Admin,o=Acme"));
  int fd = -1;
  ASSERT_EQ(LDAP_OPT_SUCCESS, ldap_get_option(ldap->Handle(), LDAP_OPT_DESC, &fd));
  ASSERT_EQ(0, shutdown(fd, SHUT_RDWR));
  // A name the store has not resolved yet: asked of the server, over a new connection.
  EntryId nobody = 0;
  EXPECT_EQ(ERR_NO_SUCH_ENTRY, store->LookUp(Name("Nobody.Acme"), &nobody));
  const ModifyTicket third = store->StartModify(acme, grant);
  EXPECT_EQ(0, store->FinishModify(third));
  EXPECT_EQ(0, store->FinishModify(second));
  EXPECT_EQ(0, store->FinishModify(first));
  EXPECT_TRUE(holds("o=Acme"));
  // The store goes on, planning on the entries as the server holds them.
  EXPECT_EQ(ERR_DUPLICATE_VALUE, store->Modify(bob, grant));
  EXPECT_EQ(ERR_DUPLICATE_VALUE, store->Modify(admin, grant));
}

TEST_P(LdapStoreTest, AnAclValueThatDoesNotReadIsLeftAloneAndTheStoreFailsAtItsClose) {
  const testing::RunResult added = server_->AsManager(
      {"ldapmodify"}, "dn: cn=Bob,o=Acme\nchangetype: modify\nadd: ACL\nACL: 2#entry#cn=Bob,o=Acme\n");
  ASSERT_EQ(0, added.exitCode) << added.err;
  auto store = Open();
  ASSERT_NE(nullptr, store);
  EntryId bob = 0;
  ASSERT_EQ(0, store->LookUp(Name("Bob.Acme"), &bob));
  EXPECT_EQ("2 cn=Bob.o=Acme Full Name\n", AclLines(store.get(), "Bob.Acme"));
  EXPECT_EQ(0, store->Modify(bob, {Change(Kind::Remove, "Full Name", "Bob.Acme", 2),
                                   Change(Kind::Add, "Title", "Admin.Acme", 3)}));
  EXPECT_EQ((std::vector<std::string>{"2#entry#cn=Bob,o=Acme", "3#subtree#cn=Admin,o=Acme#Title"}),
            server_->AclValues("cn=Bob,o=Acme"));
  EXPECT_EQ(ERR_FATAL, store->Close());
}

TEST_P(LdapStoreTest, TheLastValueRemovedTakesTheAuxiliaryClassWithItAndTheFirstBringsItBack) {
  auto store = Open();
  ASSERT_NE(nullptr, store);
  const auto holdsClass = [&] {
    return server_->Entries("cn=Bob,o=Acme").find("objectClass: larkspurAclHolder\n") !=
           std::string::npos;
  };
  ASSERT_TRUE(holdsClass());
  EntryId bob = 0;
  ASSERT_EQ(0, store->LookUp(Name("Bob.Acme"), &bob));
  ASSERT_EQ(0, store->Modify(bob, {Change(Kind::Add, "Title", "Admin.Acme", 3)}));
  // One value of two removed: the class stays.
  ASSERT_EQ(0, store->Modify(bob, {Change(Kind::Remove, "Full Name", "Bob.Acme", 2)}));
  EXPECT_TRUE(holdsClass());
  ASSERT_EQ(0, store->Modify(bob, {Change(Kind::Remove, "Title", "Admin.Acme", 3)}));
  EXPECT_TRUE(server_->AclValues("cn=Bob,o=Acme").empty());
  EXPECT_FALSE(holdsClass());
  EXPECT_EQ(0, store->Modify(bob, {Change(Kind::Add, "Title", "Admin.Acme", 3)}));
  EXPECT_TRUE(holdsClass());
  EXPECT_EQ(std::vector<std::string>{"3#subtree#cn=Admin,o=Acme#Title"},
            server_->AclValues("cn=Bob,o=Acme"));
}

TEST_P(LdapStoreTest, AValueTheClientCannotReadKeepsTheClassWhenTheLastReadableOneGoes) {
  const testing::RunResult added = server_->AsManager(
      {"ldapmodify"}, "dn: cn=Bob,o=Acme\nchangetype: modify\nadd: ACL\nACL: not a value\n");
  ASSERT_EQ(0, added.exitCode) << added.err;
  auto store = Open();
  ASSERT_NE(nullptr, store);
  EntryId bob = 0;
  ASSERT_EQ(0, store->LookUp(Name("Bob.Acme"), &bob));
  ASSERT_EQ("2 cn=Bob.o=Acme Full Name\n", AclLines(store.get(), "Bob.Acme"));
  EXPECT_EQ(0, store->Modify(bob, {Change(Kind::Remove, "Full Name", "Bob.Acme", 2)}));
  EXPECT_EQ(std::vector<std::string>{"not a value"}, server_->AclValues("cn=Bob,o=Acme"));
  EXPECT_NE(std::string::npos,
            server_->Entries("cn=Bob,o=Acme").find("objectClass: larkspurAclHolder\n"));
}

class LdapStoreNames : public ::testing::TestWithParam<testing::ServerKind> {};

TEST_P(LdapStoreNames, TheComponentsAboveANamingContextAreContainersOfTheirOwn) {
  PrivateServer server(GetParam());
  testing::ServerOptions options;
  options.suffixes = {"dc=example,dc=org"};
  std::string error;
  ASSERT_TRUE(server.Start(options, &error)) << error;
  ASSERT_TRUE(server.Load("dn: dc=example,dc=org\nobjectClass: organization\nobjectClass: "
                          "dcObject\ndc: example\no: Example\n\n"
                          "dn: ou=People,dc=example,dc=org\nobjectClass: organizationalUnit\n\n"
                          "dn: uid=amy,ou=People,dc=example,dc=org\nobjectClass: inetOrgPerson\n"
                          "cn: Amy\nsn: Amy\n",
                          &error))
      << error;
  auto store = testing::OpenServerStore(server, &error);
  ASSERT_NE(nullptr, store) << error;
  EntryId org = 0;
  ASSERT_EQ(0, store->LookUp(Name("org"), &org));
  EXPECT_EQ("Top", testing::BaseClassOf(store.get(), org));
  std::vector<StoredAclValue> values;
  EXPECT_EQ(ERR_NO_SUCH_ATTRIBUTE, store->ReadAcl(org, &values));
  EXPECT_EQ(ERR_NO_SUCH_ENTRY, store->Modify(org, {Change(Kind::Add, "Title", "[Public]", 1)}));
  EntryId amy = 0;
  ASSERT_EQ(0, store->LookUp(Name("amy.People.example.org"), &amy));
  EXPECT_EQ("uid=amy.ou=People.dc=example.dc=org", testing::Text(testing::NameOf(store.get(), amy)));
  EXPECT_EQ(0, store->Modify(amy, {Change(Kind::Add, "Title", "[Public]", 1)}));
  EXPECT_EQ(std::vector<std::string>{"1#subtree#[Public]#Title"},
            server.AclValues("uid=amy,ou=People,dc=example,dc=org"));
  EXPECT_EQ(ERR_NO_SUCH_ENTRY, store->LookUp(Name("example.com"), &amy));

  struct Case {
    EntryId base;
    SearchScope scope;
    const char* found;
  };
  const Case kCases[] = {
      {kRootEntry, SearchScope::Subordinates, "dc=org "},
      {kRootEntry, SearchScope::Subtree,
       "dc=org dc=example.dc=org ou=People.dc=example.dc=org uid=amy.ou=People.dc=example.dc=org "},
      {org, SearchScope::Base, "dc=org "},
      {org, SearchScope::Subordinates, "dc=example.dc=org "},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.found);
    NWDSCCODE ccode = 0;
    std::string names;
    for (const FoundEntry& e : SearchAll(store.get(), c.base, c.scope, {}, &ccode)) {
      names += testing::Text(e.name) + " ";
    }
    EXPECT_EQ(0, ccode);
    EXPECT_EQ(c.found, names);
  }
}

TEST(LdapStoreNames, TypelessNamesAreLookedUpFromTheIndexesAFreshServerHas) {
  // Only the indexes of a fresh Debian slapd (objectClass, cn, uid), and a bound user whose
  // searches may not read more than a few entries the indexes leave as candidates: a lookup that
  // filtered on an attribute without an index would read the whole container, and fail.
  // Debian's slapd: the private 389 server has the indexes the README asks for.
  PrivateServer server(testing::ServerKind::Slapd);
  testing::ServerOptions options;
  options.suffixes = {"o=Acme"};
  options.defaultIndexes = true;
  std::string error;
  ASSERT_TRUE(server.Start(options, &error)) << error;
  std::string tree =
      "dn: o=Acme\nobjectClass: Organization\n\n"
      "dn: cn=Sales,o=Acme\nobjectClass: Group\n\n"
      "dn: ou=Sales,o=Acme\nobjectClass: Organizational Unit\n\n"
      "dn: cn=Bob,ou=Sales,o=Acme\nobjectClass: User\n\n"
      "dn: l=Paris,o=Acme\nobjectClass: Locality\n\n"
      "dn: ou=Field,o=Acme\nobjectClass: Organizational Unit\n\n";
  for (int i = 0; i < 40; ++i) {
    tree += "dn: cn=U" + std::to_string(i) + ",o=Acme\nobjectClass: User\n\n";
  }
  ASSERT_TRUE(server.Load(tree, &error)) << error;
  ASSERT_TRUE(server.Load("dn: uid=amy,o=Acme\nobjectClass: inetOrgPerson\ncn: Amy Lee\nsn: Lee\n"
                          "uid: amy\n\n"
                          "dn: dc=web,o=Acme\nobjectClass: dcObject\nobjectClass: organization\n"
                          "dc: web\no: Web\n",
                          &error, false))
      << error;
  const testing::RunResult limited = server.AsManager(
      {"ldapmodify"}, "dn: olcDatabase={2}mdb,cn=config\nchangetype: modify\nadd: olcLimits\n"
                      "olcLimits: * size.unchecked=8\n");
  ASSERT_EQ(0, limited.exitCode) << limited.err;
  LdapSettings settings;
  settings.url = server.LdapiUrl();
  settings.bindDn = server.ReaderDn();
  settings.passwordFile = server.ReaderPasswordFile();
  settings.aclAttribute = "ACL";
  auto store = OpenLdapStore(settings, &error);
  ASSERT_NE(nullptr, store) << error;
  const std::vector<testing::LookUpCase> kCases = {
      {"Sales.Acme", "cn=Sales.o=Acme"},  // the first of the two in the server's order
      {"Bob.Sales.Acme", "cn=Bob.ou=Sales.o=Acme"},
      {"paris.Acme", "l=Paris.o=Acme"},
      {"Field.Acme", "ou=Field.o=Acme"},
      {"amy.Acme", "uid=amy.o=Acme"},
      {"Amy Lee.Acme", ""},  // a value of cn, not the naming value
      {"web.Acme", "dc=web.o=Acme"},
      {"U17.Acme", "cn=U17.o=Acme"},
      {"Nobody.Acme", ""},
  };
  testing::ExpectLookUps(store.get(), kCases);
}

std::string ServerName(const ::testing::TestParamInfo<testing::ServerKind>& info) {
  return info.param == testing::ServerKind::Slapd ? "Slapd" : "Ds389";
}

INSTANTIATE_TEST_SUITE_P(EveryServer, LdapStoreTest, ::testing::ValuesIn(testing::kServerKinds),
                         ServerName);
INSTANTIATE_TEST_SUITE_P(EveryServer, LdapStoreNames, ::testing::ValuesIn(testing::kServerKinds),
                         ServerName);

}  // namespace
}  // namespace larkspur
