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
#include "directory/client/recent_names.h"
#include "directory/file/ldif_store.h"
#include "directory/nwds.h"
#include "directory/rules/dn_text.h"
#include "support/fake_tree_store.h"
#include "support/tree_fixture.h"

namespace larkspur {
namespace {

// A tree of random names below two organizations: values from a small pool, so that children of
// one parent share values in other types and cases, with dots, equals signs, backslashes, a
// leading bracket, blanks, braces and letters beyond ASCII.
std::string RandomTree(unsigned seed, std::vector<DirName>* containers) {
  std::mt19937 random(seed);
  const std::vector<std::string> values = {"Staff", "staff", "Lee",   "Dot.Ted", "a=b",
                                           "back\\slash", "[x",    "Field Sales", "{Brace}",
                                           "Zo\xC3\xAB", "ZO\xC3\xAB", "Kim", "Acme"};
  const std::vector<std::string> types = {"cn", "ou", "CN", "l"};
  std::string text = "version: 1\n\n";
  std::vector<DirName> entries;
  std::set<std::pair<std::string, std::string>> taken;  // parent dn, folded type=value
  const auto add = [&](const DirName& name) {
    std::string dn;
    EXPECT_TRUE(NameToDnText(name, &dn));
    std::string parent;
    if (name.size() > 1) NameToDnText(DirName(name.begin() + 1, name.end()), &parent);
    std::string key = name[0].type + "=" + name[0].value;
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (!taken.insert({parent, key}).second) return;
    const bool container = name[0].type != "cn" || random() % 3 == 0;
    text += "dn: " + dn + "\nobjectClass: " +
            (name[0].type == "o" ? "Organization" : container ? "organizationalUnit" : "User") +
            "\n" + name[0].type + ": " + name[0].value + "\n\n";
    entries.push_back(name);
    if (name.size() < 4 && container) containers->push_back(name);
  };
  add({{"o", "Acme"}});
  add({{"o", "Other"}});
  for (int i = 0; i < 150; ++i) {
    DirName name = containers->at(random() % containers->size());
    name.insert(name.begin(), {types[random() % types.size()], values[random() % values.size()]});
    add(name);
  }
  return text;
}

class ReturnedNamesOnFile : public ::testing::Test {
 protected:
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
    for (EntryId id = 0;; ++id) {
      DirName name;
      if (store->NameOf(id, &name) != SUCCESSFUL) break;
      names.push_back(name);
    }
    ASSERT_GT(names.size(), 100u);
    // Both ways are taken: entries found alone and entries whose value a sibling shares.
    std::size_t alone = 0;
    for (EntryId id = 0; id < names.size(); ++id) {
      std::vector<NamePartView> parts;
      bool sole = false;
      ASSERT_TRUE(store->ViewNameOf(id, &parts, &sole));
      ASSERT_EQ(names[id].size(), parts.size());
      for (std::size_t i = 0; i < parts.size(); ++i) {
        EXPECT_EQ(names[id][i].type, parts[i].type);
        EXPECT_EQ(names[id][i].value, parts[i].value);
      }
      alone += sole ? 1 : 0;
    }
    EXPECT_GT(alone, 10u);
    EXPECT_LT(alone, names.size() - 10);

    std::vector<std::string> contexts = {""};
    for (std::size_t i = 0; i < containers.size(); i += 3) {
      std::string text;
      ASSERT_EQ(SUCCESSFUL,
                ToClientName(RelativeNdsName(containers[i], {}, i % 2 == 0), &text));
      contexts.push_back(text);
    }
    for (const std::string& nameContext : contexts) {
      if (NWDSSetContext(context, DCK_NAME_CONTEXT, nameContext.c_str()) != SUCCESSFUL) continue;
      for (bool typeless : {true, false}) {
        SCOPED_TRACE(nameContext + (typeless ? " typeless" : " typed"));
        std::uint32_t flags = typeless ? DCV_TYPELESS_NAMES : 0;
        ASSERT_EQ(SUCCESSFUL, NWDSSetContext(context, DCK_FLAGS, &flags));
        const ClientContext& state = *FindClientContext(context);
        FoundEntryNames found;
        for (EntryId id = 0; id < names.size(); ++id) {
          std::string written;
          ASSERT_EQ(SUCCESSFUL, found.Write(state, id, &written));
          // What is kept for it is what a name spelled as the tree spells it gives back.
          std::string given;
          GiveBackName(state, names[id], &given);
          state.recent.Clear();
          ASSERT_EQ(ReturnedName(state, names[id], id), written) << id;
          EXPECT_EQ(written, given);
        }
      }
    }
    EndClient();
  }
}

TEST(GivenBackNames, AreKeptForTheSpellingTheStoreAndTheVersionTheyCameFrom) {
  const std::string user = "User1";
  const std::vector<NamePartView> kept = {{"cn", user}, {"ou", "Dept0"}, {"o", "Bench"}};
  struct Case {
    const char* what;
    DirName asked;
    std::uint64_t version;
    bool found;
  };
  const std::vector<Case> cases = {
      {"the same spelling", {{"cn", "User1"}, {"ou", "Dept0"}, {"o", "Bench"}}, 7, true},
      {"another version", {{"cn", "User1"}, {"ou", "Dept0"}, {"o", "Bench"}}, 8, false},
      {"a value in another case", {{"cn", "user1"}, {"ou", "Dept0"}, {"o", "Bench"}}, 7, false},
      {"a type in another case", {{"CN", "User1"}, {"ou", "Dept0"}, {"o", "Bench"}}, 7, false},
      {"no types", {{"", "User1"}, {"", "Dept0"}, {"", "Bench"}}, 7, false},
      {"the text split elsewhere", {{"cn", "User1D"}, {"ou", "ept0"}, {"o", "Bench"}}, 7, false},
      {"a part less", {{"cn", "User1"}, {"ou", "Dept0"}}, 7, false},
      {"a part more", {{"cn", "User1"}, {"ou", "Dept0"}, {"o", "Bench"}, {"c", "x"}}, 7, false},
      {"a longer value", {{"cn", "User10"}, {"ou", "Dept0"}, {"o", "Bench"}}, 7, false},
  };
  testing::FakeTree tree;
  testing::FakeTreeStore one(&tree);
  testing::FakeTreeStore two(&tree);
  const TreeStore* store = &one;
  const TreeStore* other = &two;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecentNames recent;
    recent.KeepGivenBack(store, 7, kept, "User1.Dept0.Bench");
    const std::string* given = recent.GivenBack(store, c.version, c.asked);
    ASSERT_EQ(c.found, given != nullptr);
    if (given != nullptr) {
      EXPECT_EQ("User1.Dept0.Bench", *given);
    }
    EXPECT_EQ(nullptr, recent.GivenBack(other, c.version, c.asked));
    // Kept from a DirName, it is found the same way.
    recent.Clear();
    recent.KeepGivenBack(store, 7, DirName{{"cn", "User1"}, {"ou", "Dept0"}, {"o", "Bench"}},
                         "x");
    EXPECT_EQ(c.found, recent.GivenBack(store, c.version, c.asked) != nullptr);
  }
  // Long values, past a word's eight bytes, and empty ones.
  RecentNames recent;
  const DirName longName = {{"cn", "A rather long common name"}, {"", ""}, {"o", "Organisation"}};
  recent.KeepGivenBack(store, 1, longName, "long");
  ASSERT_NE(nullptr, recent.GivenBack(store, 1, longName));
  DirName changed = longName;
  changed[0].value[20] = 'N';
  EXPECT_EQ(nullptr, recent.GivenBack(store, 1, changed));
}

}  // namespace
}  // namespace larkspur
