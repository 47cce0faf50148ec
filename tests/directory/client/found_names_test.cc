#include "directory/client/found_names.h"
#include "directory/file/ldif_store.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "directory/client/client_names.h"
#include "directory/client/client_session.h"
#include "directory/nwds.h"
#include "pc/pause_notice.h"
#include "support/tree_fixture.h"

namespace larkspur {
namespace {

// A group and a container of one name side by side, each with a Lee below it; names with dots,
// an equals sign, a blank and a brace in their values.
constexpr char kTree[] =
    "version: 1\n\n"
    "dn: o=Acme\nobjectClass: Organization\no: Acme\n\n"
    "%s"
    "dn: cn=Admin,o=Acme\nobjectClass: User\ncn: Admin\n\n"
    "dn: cn=Staff,o=Acme\nobjectClass: groupOfNames\ncn: Staff\n\n"
    "dn: ou=Staff,o=Acme\nobjectClass: organizationalUnit\nou: Staff\n\n"
    "dn: cn=Lee,cn=Staff,o=Acme\nobjectClass: User\ncn: Lee\n\n"
    "dn: cn=Lee,ou=Staff,o=Acme\nobjectClass: User\ncn: Lee\n\n"
    "dn: cn=Kim,ou=Staff,o=Acme\nobjectClass: User\ncn: Kim\n\n"
    "dn: cn=Dot.Ted,ou=Staff,o=Acme\nobjectClass: User\ncn: Dot.Ted\n\n"
    "dn: cn=a\\=b,o=Acme\nobjectClass: User\ncn: a=b\n\n"
    "dn: ou=Field Sales,o=Acme\nobjectClass: organizationalUnit\nou: Field Sales\n\n"
    "dn: cn={Brace},ou=Field Sales,o=Acme\nobjectClass: User\ncn: {Brace}\n\n"
    "dn: o=Other\nobjectClass: Organization\no: Other\n\n"
    "dn: cn=Admin,o=Other\nobjectClass: User\ncn: Admin\n";

std::string TreeText(const char* before) {
  std::string text = kTree;
  text.replace(text.find("%s"), 2, before);
  return text;
}

// The client on a tree file, as the program uses it.
class FoundNamesOnFile : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, chmod(file.Path().c_str(), 0444));
    const std::string path = file.Path();
    std::string error;
    ASSERT_EQ(SUCCESSFUL,
              StartClient([path](std::string* e) { return OpenLdifStore(path, e); }, "Acme",
                          &error))
        << error;
    context = NWDSCreateContext();
    ASSERT_NE(static_cast<NWDSContextHandle>(ERR_CONTEXT_CREATION), context);
    ASSERT_EQ(SUCCESSFUL, NWDSAllocBuf(DEFAULT_MESSAGE_LEN, &results));
  }
  void TearDown() override {
    NWDSFreeBuf(results);
    EndClient();
  }
  void Set(const char* nameContext, bool typeless) {
    ASSERT_EQ(SUCCESSFUL, NWDSSetContext(context, DCK_NAME_CONTEXT, nameContext));
    std::uint32_t flags = typeless ? DCV_TYPELESS_NAMES : 0;
    ASSERT_EQ(SUCCESSFUL, NWDSSetContext(context, DCK_FLAGS, &flags));
  }
  // The names of the first batch of a search of the whole tree (one batch holds them all).
  std::vector<std::string> Search() {
    std::int32_t handle = -1;
    EXPECT_EQ(SUCCESSFUL, NWDSSearch(context, "[Root]", DS_SEARCH_SUBTREE, 0, nullptr,
                                     DS_ATTRIBUTE_VALUES, 0, nullptr, &handle, 0, nullptr,
                                     results));
    EXPECT_EQ(-1, handle);
    std::uint32_t count = 0;
    EXPECT_EQ(SUCCESSFUL, NWDSGetObjectCount(context, results, &count));
    std::vector<std::string> names;
    for (std::uint32_t i = 0; i < count; ++i) {
      char name[MAX_DN_CHARS + 1] = {};
      EXPECT_EQ(SUCCESSFUL, NWDSGetObjectName(context, results, name, nullptr, nullptr));
      names.push_back(name);
    }
    return names;
  }
  ClientContext& State() { return *FindClientContext(context); }
  // What looking a name up gives: the code, and the entry when it is 0.
  std::pair<NWDSCCODE, EntryId> LookUp(const std::string& name) {
    EntryId id = 0xFFFFFFFFu;
    const NWDSCCODE ccode = LookUpClientName(State(), name.c_str(), &id);
    return {ccode, ccode == SUCCESSFUL ? id : 0xFFFFFFFFu};
  }

  testing::TreeFixture file{TreeText("")};
  NWDSContextHandle context = 0;
  Buf_T* results = nullptr;
};

TEST_F(FoundNamesOnFile, ANameGivenBackFindsWhatReadingItAfreshFinds) {
  const char* kContexts[] = {"[Root]", "Acme", "Staff.Acme", "OU=Staff.Acme", "Lee.Staff.Acme",
                             "Field Sales.Acme"};
  for (const char* nameContext : kContexts) {
    for (bool typeless : {true, false}) {
      SCOPED_TRACE(std::string(nameContext) + (typeless ? " typeless" : " typed"));
      Set(nameContext, typeless);
      const std::vector<std::string> names = Search();
      ASSERT_EQ(13u, names.size());
      ASSERT_TRUE(State().found.Kept());
      std::vector<std::pair<NWDSCCODE, EntryId>> kept;
      for (const std::string& name : names) kept.push_back(LookUp(name));
      State().found.Clear();
      for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(LookUp(names[i]), kept[i]);
        EXPECT_EQ(SUCCESSFUL, kept[i].first);
      }
    }
  }
}

TEST_F(FoundNamesOnFile, NoneOutlivesAContextChangeOrATreeReadAgain) {
  Set("Acme", true);
  const std::vector<std::string> names = Search();
  ASSERT_EQ("Admin", names[1]);
  const std::pair<NWDSCCODE, EntryId> admin = LookUp("Admin");
  ASSERT_EQ(SUCCESSFUL, admin.first);

  // From [Root], Admin alone names nothing; from Other, the other Admin.
  Set("[Root]", true);
  EXPECT_EQ(ERR_NO_SUCH_ENTRY, LookUp("Admin").first);
  Set("Other", true);
  const std::pair<NWDSCCODE, EntryId> otherAdmin = LookUp("Admin");
  EXPECT_EQ(SUCCESSFUL, otherAdmin.first);
  EXPECT_NE(admin.second, otherAdmin.second);

  // Another tree file in place, with an entry ahead of Admin: once it is read, Admin is found
  // where it is now.
  Set("Acme", true);
  Search();
  EXPECT_EQ(admin, LookUp("Admin"));
  // (A read-only tree file has no journal: another file in its place is read at the next call
  // after a pause.)
  AnnouncePause();
  file.Dir().Write("next.ldif", TreeText("dn: cn=New,o=Acme\nobjectClass: User\ncn: New\n\n"));
  ASSERT_EQ(0, chmod(file.Dir().File("next.ldif").c_str(), 0444));
  ASSERT_EQ(0, std::rename(file.Dir().File("next.ldif").c_str(), file.Path().c_str()));
  std::int32_t handle = -1;
  Buf_T* wanted = nullptr;
  ASSERT_EQ(SUCCESSFUL, NWDSAllocBuf(DEFAULT_MESSAGE_LEN, &wanted));
  ASSERT_EQ(SUCCESSFUL, NWDSInitBuf(context, DSV_READ, wanted));
  ASSERT_EQ(SUCCESSFUL, NWDSPutAttrName(context, wanted, "ACL"));
  // Any call that reads the tree will do.
  NWDSRead(context, "Kim.Staff", DS_ATTRIBUTE_VALUES, 0, wanted, &handle, results);
  NWDSFreeBuf(wanted);
  const std::pair<NWDSCCODE, EntryId> moved = LookUp("Admin");
  EXPECT_EQ(SUCCESSFUL, moved.first);
  EXPECT_EQ(admin.second + 1, moved.second);
}

TEST_F(FoundNamesOnFile, AKeptNameFindsOnlyTheWholeTextAskedFor) {
  const TreeStore* store = ClientStore();
  ASSERT_NE(nullptr, store);
  FoundNames found;
  const struct {
    const char* text;
    bool found;
    EntryId id;
  } cases[] = {
      {"Admin", true, 3}, {"Admi", false, 0}, {"AdminX", false, 0}, {"Lee", false, 0},
      {"Kim.Staff", true, 5}, {"Kim.Staf", false, 0}, {"", false, 0},
  };
  for (const auto& c : cases) {
    EntryId id = 0;
    // Each name is looked for from the batch's start, as the results are named in order.
    found.StartBatch(store, 7, "Acme");
    found.Keep("Admin", 3);
    // A text with a terminator inside is not kept: the text asked for ends at its first.
    found.Keep(std::string_view("Lee\0x", 5), 4);
    found.Keep("Kim.Staff", 5);
    EXPECT_EQ(c.found, found.Find(store, 7, "Acme", c.text, &id)) << c.text;
    if (c.found) {
      EXPECT_EQ(c.id, id) << c.text;
    }
  }
  EXPECT_FALSE(found.Find(store, 8, "Acme", "Admin", nullptr));
}

}  // namespace
}  // namespace larkspur
