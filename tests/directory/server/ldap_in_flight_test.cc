// Modifications on their way to a server that misbehaves on purpose: answers that come in
// another order than the requests went, and connections cut with several changes on their way.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "directory/server/ldap_store.h"
#include "support/fake_ldap_server.h"
#include "support/tree_fixture.h"

namespace larkspur {
namespace {

using testing::AclLines;
using testing::Change;
using testing::FakeLdapMode;
using testing::FakeLdapServer;
using testing::Name;
using Kind = AclChange::Kind;

std::unique_ptr<TreeStore> OpenOn(FakeLdapServer* server) {
  std::string error;
  EXPECT_TRUE(server->Start(&error)) << error;
  LdapSettings settings;
  settings.url = server->Url();
  settings.aclAttribute = "ACL";
  std::unique_ptr<TreeStore> store = OpenLdapStore(settings, &error);
  EXPECT_NE(nullptr, store) << error;
  return store;
}

// Looks the objects up, then starts the same grant on each in turn; returns the tickets.
std::vector<ModifyTicket> StartGrants(TreeStore* store, const std::vector<const char*>& objects) {
  std::vector<EntryId> ids;
  for (const char* object : objects) {
    EntryId id = kRootEntry;
    EXPECT_EQ(0, store->LookUp(Name(object), &id)) << object;
    ids.push_back(id);
  }
  std::vector<ModifyTicket> tickets;
  for (EntryId id : ids) {
    tickets.push_back(store->StartModify(id, {Change(Kind::Add, "Title", "[Public]", 1)}));
  }
  return tickets;
}

// The second connection is opened only for a second modification on its way: a listing and
// modifications one at a time keep to the store's one.
TEST(LdapInFlight, OneModificationAtATimeNeedsNoSecondConnection) {
  FakeLdapServer server(FakeLdapMode::Plain);
  auto store = OpenOn(&server);
  ASSERT_NE(nullptr, store);
  EXPECT_NE("", AclLines(store.get(), "Bob.Sales.Acme"));
  for (const char* object : {"Admin.Acme", "Bob.Sales.Acme"}) {
    EntryId id = kRootEntry;
    ASSERT_EQ(0, store->LookUp(Name(object), &id));
    EXPECT_EQ(0, store->Modify(id, {Change(Kind::Add, "Title", "[Public]", 1)}));
  }
  EXPECT_EQ(1, server.Binds());
}

// Modifications alternate between the store's connection and a second one: Jane's and
// Admin's go over the first, Bob's and Sales' over the second.
TEST(LdapInFlight, AnswersThatComeLastFirstOnEitherConnectionEachReachTheirOwnModification) {
  FakeLdapServer server(FakeLdapMode::ReversedModify);
  auto store = OpenOn(&server);
  ASSERT_NE(nullptr, store);
  // The fake refuses Jane's, the first sent, and answers each connection's pair last first.
  const std::vector<ModifyTicket> tickets = StartGrants(
      store.get(), {"Jane.Sales.Acme", "Bob.Sales.Acme", "Admin.Acme", "Sales.Acme"});
  EXPECT_EQ(2, server.Binds());
  EXPECT_EQ(0, store->FinishModify(tickets[2]));
  EXPECT_EQ(ERR_NO_SUCH_ENTRY, store->FinishModify(tickets[0]));
  EXPECT_EQ(0, store->FinishModify(tickets[3]));
  EXPECT_EQ(0, store->FinishModify(tickets[1]));
  std::vector<std::string> modified = server.Modified();
  std::sort(modified.begin(), modified.end());
  EXPECT_EQ((std::vector<std::string>{"cn=Admin,o=Acme", "cn=Bob,ou=Sales,o=Acme",
                                      "cn=Jane,ou=Sales,o=Acme", "ou=Sales,o=Acme"}),
            modified);
  // Each success went into its own entry.
  EXPECT_EQ("31 cn=Admin.o=Acme [Entry Rights]\n2 cn=Bob.ou=Sales.o=Acme Full Name\n"
            "1 [Public] Title\n",
            AclLines(store.get(), "Bob.Sales.Acme"));
  EXPECT_EQ("1 [Public] Title\n", AclLines(store.get(), "Admin.Acme"));
  EXPECT_EQ("1 [Public] Title\n", AclLines(store.get(), "Sales.Acme"));
  EXPECT_EQ("-603", AclLines(store.get(), "Jane.Sales.Acme"));
}

TEST(LdapInFlight, ModificationsWhoseConnectionsAreCutAreEachSettledByReadingTheirEntry) {
  FakeLdapServer server(FakeLdapMode::CutModify);
  auto store = OpenOn(&server);
  ASSERT_NE(nullptr, store);
  // Admin's and Jane's go over the first connection, Bob's over the second. The fake applies
  // Admin's, not Bob's, cuts both connections, and cannot be read about Jane after.
  const std::vector<ModifyTicket> tickets =
      StartGrants(store.get(), {"Admin.Acme", "Bob.Sales.Acme", "Jane.Sales.Acme"});
  EXPECT_EQ(ERR_TRANSPORT_FAILURE, store->FinishModify(tickets[2]));
  EXPECT_EQ(0, store->FinishModify(tickets[0]));
  EXPECT_EQ(ERR_TRANSPORT_FAILURE, store->FinishModify(tickets[1]));
  // None was sent twice.
  EXPECT_EQ(3u, server.Modified().size());
  // The store goes on over a new connection, its entries as the server holds them.
  EXPECT_EQ("1 [Public] Title\n", AclLines(store.get(), "Admin.Acme"));
  EXPECT_EQ("31 cn=Admin.o=Acme [Entry Rights]\n2 cn=Bob.ou=Sales.o=Acme Full Name\n",
            AclLines(store.get(), "Bob.Sales.Acme"));
}

// One of the two connections is cut with two modifications on it, which the fake applied: each
// is settled by reading its entry. The other connection's two are answered there as usual (the
// fake answers them without applying them, so a settling read would have failed them).
TEST(LdapInFlight, OneConnectionCutLeavesTheOthersModificationsToTheirAnswers) {
  struct Case {
    FakeLdapMode mode;
    std::vector<const char*> applied;     // the cut connection's objects
    std::vector<const char*> notApplied;  // the other's
    int binds;  // the connections bound: the store's is made again after it is cut
  };
  const std::vector<Case> cases = {
      {FakeLdapMode::CutFirstConnectionModify, {"Admin.Acme", "Jane.Sales.Acme"},
       {"Bob.Sales.Acme", "Sales.Acme"}, 3},
      {FakeLdapMode::CutSecondConnectionModify, {"Bob.Sales.Acme", "Sales.Acme"},
       {"Admin.Acme", "Jane.Sales.Acme"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.binds);
    FakeLdapServer server(c.mode);
    auto store = OpenOn(&server);
    ASSERT_NE(nullptr, store);
    const std::vector<ModifyTicket> tickets = StartGrants(
        store.get(), {"Admin.Acme", "Bob.Sales.Acme", "Jane.Sales.Acme", "Sales.Acme"});
    for (ModifyTicket ticket : tickets) EXPECT_EQ(0, store->FinishModify(ticket));
    EXPECT_EQ(4u, server.Modified().size());
    EXPECT_EQ(c.binds, server.Binds());
    for (const char* object : c.applied) {
      EXPECT_NE(std::string::npos, AclLines(store.get(), object).find("1 [Public] Title"))
          << object;
    }
    for (const char* object : c.notApplied) {
      EXPECT_EQ(std::string::npos, AclLines(store.get(), object).find("[Public]")) << object;
    }
  }
}

// The server takes the first modification and never answers it: that wait runs out (30 s),
// and the one behind it on the same connection, whose answer went with it, is settled by
// reading its entry over the new one instead of waiting in turn. The one on the second
// connection gets its answer there.
TEST(LdapInFlight, AWaitThatRunsOutSettlesTheModificationsBehindIt) {
  FakeLdapServer server(FakeLdapMode::SilentModify);
  auto store = OpenOn(&server);
  ASSERT_NE(nullptr, store);
  const std::vector<ModifyTicket> tickets =
      StartGrants(store.get(), {"Admin.Acme", "Bob.Sales.Acme", "Jane.Sales.Acme"});
  // The fake applies nothing: neither of the first connection's is there.
  EXPECT_EQ(0, store->FinishModify(tickets[1]));
  EXPECT_EQ(ERR_TRANSPORT_FAILURE, store->FinishModify(tickets[0]));
  EXPECT_EQ(ERR_TRANSPORT_FAILURE, store->FinishModify(tickets[2]));
  // The second connection, and one new connection for the two lost; the store goes on over it.
  EXPECT_EQ(3, server.Binds());
  EXPECT_EQ("-603", AclLines(store.get(), "Admin.Acme"));
}

}  // namespace
}  // namespace larkspur
