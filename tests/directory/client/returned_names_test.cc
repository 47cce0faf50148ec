/*
 * Checks that a name the client gives back reads back, in the same context, as the entry it was
 * given for. One test opens random LDIF trees from a file and sends each entry's name through
 * GiveBackName, LookUpClientName and ReturnedName, in many name contexts, typed and typeless. The
 * other loads a server with two siblings that share a naming value and pins the exact text given.
 * Both need StartClient before a context is created, and the name context and flags set before
 * names are asked for.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "directory/client/client_names.h"
#include "directory/client/client_session.h"
#include "directory/file/ldif_store.h"
#include "directory/nwds.h"
#include "directory/rules/dn_text.h"
#include "support/fake_tree_store.h"
#include "support/shared_server.h"
#include "support/tree_fixture.h"

namespace larkspur {
namespace {

// A tree of random names below two organizations: values from a small pool, so that children of
// one parent share values in other types and cases, with dots, equals signs, backslashes, a
// leading bracket, blanks, braces and letters beyond ASCII.
std::string RandomTree(unsigned seed, std::vector<DirName>* containers) {
  // The standard fixes this engine's sequence, so a seed that failed builds the same tree again.
  // Adding or reordering draws changes the tree of each seed.
  std::mt19937 random(seed);
  const std::vector<std::string> values = {"Staff", "staff", "Lee",   "Dot.Ted", "a=b",
                                           "back\\slash", "[x",    "Field Sales", "{Brace}",
                                           "Zo\xC3\xAB", "ZO\xC3\xAB", "Kim", "Acme"};
  const std::vector<std::string> types = {"cn", "ou", "CN", "l"};
  std::string text = "version: 1\n\n";
  std::vector<DirName> entries;
  std::set<std::pair<std::string, std::string>> taken;  // parent dn, folded type=value
  // Appends one entry to the LDIF text unless its parent already has a child of the same type and
  // value without regard to ASCII case. After cn=Staff, CN=staff below the same parent is dropped,
  // while ou=Staff is kept and becomes the sibling the test is after.
  const auto add = [&](const DirName& name) {
    std::string dn;
    EXPECT_TRUE(NameToDnText(name, &dn));
    std::string parent;
    // The entry's own part stands first in a DirName, so the parent is the rest. A name of one
    // part keeps an empty parent.
    if (name.size() > 1) NameToDnText(DirName(name.begin() + 1, name.end()), &parent);
    std::string key = name[0].type + "=" + name[0].value;
    // The parameter is unsigned char because tolower is undefined for the negative values a plain
    // char may take beyond ASCII.
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (!taken.insert({parent, key}).second) return;
    // The comparison is exact: a CN entry is written as a container like ou and l, and a cn entry
    // becomes one in about a third of the cases.
    const bool container = name[0].type != "cn" || random() % 3 == 0;
    text += "dn: " + dn + "\nobjectClass: " +
            (name[0].type == "o" ? "Organization" : container ? "organizationalUnit" : "User") +
            "\n" + name[0].type + ": " + name[0].value + "\n\n";
    entries.push_back(name);
    // Containers of up to three parts may get children, so no name grows past four.
    if (name.size() < 4 && container) containers->push_back(name);
  };
  // The organizations come first because the loop below takes a remainder by the number of
  // containers, which must not be zero.
  add({{"o", "Acme"}});
  add({{"o", "Other"}});
  for (int i = 0; i < 150; ++i) {
    // A copy, since add may grow the vector this name comes from.
    DirName name = containers->at(random() % containers->size());
    name.insert(name.begin(), {types[random() % types.size()], values[random() % values.size()]});
    add(name);
  }
  return text;
}

class ReturnedNamesOnFile : public ::testing::Test {
 protected:
  // Returns void because the ASSERT macros return from the function they stand in. May be called
  // again once the client has ended; the new tree file then replaces the old one.
  void Start(const std::string& tree) {
    file = std::make_unique<testing::TreeFixture>(tree);
    ASSERT_EQ(0, chmod(file->Path().c_str(), 0444));
    const std::string path = file->Path();
    std::string error;
    ASSERT_EQ(SUCCESSFUL,
              StartClient([path](std::string* e) { return OpenLdifStore(path, e); }, "", &error))
        << error;
    context = NWDSCreateContext();
    ASSERT_NE(static_cast<NWDSContextHandle>(ERR_CONTEXT_CREATION), context);
  }
  // Ends the client also when a failed ASSERT leaves the test early. After a full pass this call
  // follows the EndClient of the last seed.
  void TearDown() override { EndClient(); }

  std::unique_ptr<testing::TreeFixture> file;
  NWDSContextHandle context = 0;
};

TEST_F(ReturnedNamesOnFile, AFoundEntryIsNamedAsItsFullNameNamesItInEveryContext) {
  for (unsigned seed = 1; seed <= 4; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::vector<DirName> containers;
    Start(RandomTree(seed, &containers));
    TreeStore* store = ClientStore();
    std::vector<DirName> names;
    // Ids are tried from 0 until one has no name, so names[id] is the name of entry id. The loops
    // below rely on that.
    for (EntryId id = 0;; ++id) {
      DirName name;
      if (store->NameOf(id, &name) != SUCCESSFUL) break;
      names.push_back(name);
    }
    // Of the 150 tries some are dropped as duplicates; this makes sure that enough entries are
    // left to test.
    ASSERT_GT(names.size(), 100u);
    std::vector<std::string> contexts = {""};
    // The step is odd so that the last argument alternates: i = 0, 3, 6 passes true, false, true.
    for (std::size_t i = 0; i < containers.size(); i += 3) {
      std::string text;
      ASSERT_EQ(SUCCESSFUL,
                ToClientName(RelativeNdsName(containers[i], {}, i % 2 == 0), &text));
      contexts.push_back(text);
    }
    for (const std::string& nameContext : contexts) {
      // A context the client refuses is passed over, not counted as a failure.
      if (NWDSSetContext(context, DCK_NAME_CONTEXT, nameContext.c_str()) != SUCCESSFUL) continue;
      for (bool typeless : {true, false}) {
        SCOPED_TRACE(nameContext + (typeless ? " typeless" : " typed"));
        std::uint32_t flags = typeless ? DCV_TYPELESS_NAMES : 0;
        ASSERT_EQ(SUCCESSFUL, NWDSSetContext(context, DCK_FLAGS, &flags));
        const ClientContext& state = *FindClientContext(context);
        for (EntryId id = 0; id < names.size(); ++id) {
          // The name given back reads back, in the same context, as the entry it was given for;
          // the second time it is the one held.
          std::string_view given;
          EntryId found = kRootEntry;
          ASSERT_TRUE(GiveBackName(state, names[id], &given, &found)) << id;
          // Copied because the view does not own its characters and more client calls follow
          // before the last comparison.
          const std::string written(given);
          EXPECT_EQ(id, found);
          EntryId read = kRootEntry;
          std::string text;
          ASSERT_EQ(SUCCESSFUL, ToClientName(written, &text)) << written;
          ASSERT_EQ(SUCCESSFUL, LookUpClientName(state, text.c_str(), &read)) << written;
          EXPECT_EQ(id, read) << written;
          EXPECT_EQ(written, ReturnedName(state, names[id])) << id;
        }
      }
    }
    // Must come before the next seed's Start, which replaces the tree file and starts the client
    // anew.
    EndClient();
  }
}

TEST(ReturnedNamesOnServer, ANameGivenBackReadsItsOwnEntryWhereASiblingSharesItsNamingValue) {
  std::string error;
  testing::PrivateServer* server = testing::SharedServer(&error);
  ASSERT_NE(nullptr, server) << error;
  // A group and a container of one name side by side, the group first in the server's order,
  // each with a value of its own; below the container a user whose typeless name passes the
  // group first.
  ASSERT_TRUE(server->Wipe(&error) &&
              server->Load("dn: o=Acme\nobjectClass: Organization\n\n"
                           "dn: cn=Sales,o=Acme\nobjectClass: Group\n"
                           "ACL: 1#entry#[Public]#Title\n\n"
                           "dn: ou=Sales,o=Acme\nobjectClass: Organizational Unit\n"
                           "ACL: 2#entry#[Public]#Title\n\n"
                           "dn: cn=Bob,ou=Sales,o=Acme\nobjectClass: User\n"
                           "ACL: 4#entry#[Public]#Title\n",
                           &error))
      << error;
  ASSERT_EQ(SUCCESSFUL, StartClient([server](std::string* e) {
                          return testing::OpenServerStore(*server, e);
                        }, "", &error))
      << error;
  const NWDSContextHandle context = NWDSCreateContext();
  ASSERT_EQ(SUCCESSFUL, NWDSSetContext(context, DCK_NAME_CONTEXT, "Acme"));
  std::uint32_t flags = DCV_TYPELESS_NAMES;
  ASSERT_EQ(SUCCESSFUL, NWDSSetContext(context, DCK_FLAGS, &flags));
  const ClientContext& state = *FindClientContext(context);
  struct Case {
    const char* dn;
    const char* given;  // the name given back, typed where the typeless one reaches a sibling
    // The privileges loaded for this entry. They differ from case to case, so the value read tells
    // which entry was reached.
    std::uint32_t privileges;
  };
  // In the context Acme, a typeless Sales reaches the group, so the container needs its type.
  // Bob.Sales can stay typeless: the group has no Bob below it, and the lookup still arrives at
  // the container's user.
  const Case kCases[] = {
      {"cn=Sales,o=Acme", "Sales", 1},
      {"ou=Sales,o=Acme", "OU=Sales", 2},
      {"cn=Bob,ou=Sales,o=Acme", "Bob.Sales", 4},
  };
  // The second round asks for the same names again, when an answer held from the first may be
  // used, and expects no difference.
  for (int round = 0; round < 2; ++round) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string(c.dn) + (round == 0 ? "" : ", given again"));
      DirName name;
      ASSERT_TRUE(DnTextToName(c.dn, &name, &error)) << error;
      std::string_view given;
      EntryId found = kRootEntry;
      ASSERT_TRUE(GiveBackName(state, name, &given, &found));
      const std::string text(given);
      EXPECT_EQ(c.given, text);
      // Read back, the name reaches the entry it was given for and its values alone.
      EntryId read = kRootEntry;
      ASSERT_EQ(SUCCESSFUL, LookUpClientName(state, text.c_str(), &read));
      EXPECT_EQ(found, read);
      std::vector<StoredAclValue> values;
      ASSERT_EQ(SUCCESSFUL, ClientStore()->ReadAcl(read, &values));
      ASSERT_EQ(1u, values.size());
      EXPECT_EQ(c.privileges, values[0].privileges);
    }
  }
  EndClient();
}

}  // namespace
}  // namespace larkspur
