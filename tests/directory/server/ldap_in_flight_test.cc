// Modifications on their way to a server that misbehaves on purpose: answers that come in
// another order than the requests went, and a connection cut with several changes on their way.

#include <gtest/gtest.h>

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

TEST(LdapInFlight, AnswersThatComeLastFirstEachReachTheirOwnModification) {
  FakeLdapServer server(FakeLdapMode::ReversedModify);
  auto store = OpenOn(&server);
  ASSERT_NE(nullptr, store);
  // The fake refuses Jane's, the first sent, and answers it last.
  const std::vector<ModifyTicket> tickets =
      StartGrants(store.get(), {"Jane.Sales.Acme", "Bob.Sales.Acme", "Admin.Acme"});
  EXPECT_EQ(0, store->FinishModify(tickets[2]));
  EXPECT_EQ(ERR_NO_SUCH_ENTRY, store->FinishModify(tickets[0]));
  EXPECT_EQ(0, store->FinishModify(tickets[1]));
  EXPECT_EQ((std::vector<std::string>{"cn=Jane,ou=Sales,o=Acme", "cn=Bob,ou=Sales,o=Acme",
                                      "cn=Admin,o=Acme"}),
            server.Modified());
  // Each success went into its own entry.
  EXPECT_EQ("31 cn=Admin.o=Acme [Entry Rights]\n2 cn=Bob.ou=Sales.o=Acme Full Name\n"
            "1 [Public] Title\n",
            AclLines(store.get(), "Bob.Sales.Acme"));
  EXPECT_EQ("1 [Public] Title\n", AclLines(store.get(), "Admin.Acme"));
  EXPECT_EQ("-603", AclLines(store.get(), "Jane.Sales.Acme"));
}

TEST(LdapInFlight, ModificationsWhoseConnectionIsCutAreEachSettledByReadingTheirEntry) {
  FakeLdapServer server(FakeLdapMode::CutModify);
  auto store = OpenOn(&server);
  ASSERT_NE(nullptr, store);
  // The fake applies Admin's, not Bob's, and cannot be read about Jane once it has cut the
  // connection.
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

// The server takes the first modification and never answers it: that wait runs out (30 s),
// and the two behind it, whose answers went with the connection, are settled by reading their
// entries over the new one instead of waiting in turn.
TEST(LdapInFlight, AWaitThatRunsOutSettlesTheModificationsBehindIt) {
  FakeLdapServer server(FakeLdapMode::SilentModify);
  auto store = OpenOn(&server);
  ASSERT_NE(nullptr, store);
  const std::vector<ModifyTicket> tickets =
      StartGrants(store.get(), {"Admin.Acme", "Bob.Sales.Acme", "Jane.Sales.Acme"});
  // The fake applies nothing: none of them is there.
  EXPECT_EQ(ERR_TRANSPORT_FAILURE, store->FinishModify(tickets[1]));
  EXPECT_EQ(ERR_TRANSPORT_FAILURE, store->FinishModify(tickets[0]));
  EXPECT_EQ(ERR_TRANSPORT_FAILURE, store->FinishModify(tickets[2]));
  // One new connection served all three, and the store goes on over it.
  EXPECT_EQ(2, server.Binds());
  EXPECT_EQ("-603", AclLines(store.get(), "Admin.Acme"));
}

}  // namespace
}  // namespace larkspur
