#include <gtest/gtest.h>

#include <string>

#include "directory/client/client_session.h"
#include "directory/nwds.h"
#include "support/fake_client.h"

namespace larkspur {
namespace {

constexpr NWDSContextHandle kFailedContext = static_cast<NWDSContextHandle>(ERR_CONTEXT_CREATION);

class ClientContexts : public testing::FakeClientTest {
 protected:
  std::string NameContext() {
    char name[MAX_DN_CHARS + 1] = {};
    EXPECT_EQ(SUCCESSFUL, NWDSGetContext(context, DCK_NAME_CONTEXT, name));
    return name;
  }
};

TEST_F(ClientContexts, NameContextComesBackAsItWasSet) {
  Start("Sales.Acme");
  EXPECT_EQ("Sales.Acme", NameContext());
  struct Case {
    const char* set;
    NWDSCCODE ccode;
    const char* got;
  };
  const Case kCases[] = {
      {"OU=East.ou=Sales.O=Acme", SUCCESSFUL, "OU=East.ou=Sales.O=Acme"},
      {".Org", SUCCESSFUL, ".Org"},
      {"Missing.Nowhere", SUCCESSFUL, "Missing.Nowhere"},
      {"", SUCCESSFUL, "[Root]"},
      {"[Root]", SUCCESSFUL, "[Root]"},
      {"Sales.Acme.", ERR_INVALID_NAME, "[Root]"},
      {"a..b", ERR_INVALID_NAME, "[Root]"},
      {"[Public]", ERR_INVALID_NAME, "[Root]"},
      {"Dept\\.One.Org", SUCCESSFUL, "Dept\\.One.Org"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.set);
    EXPECT_EQ(c.ccode, NWDSSetContext(context, DCK_NAME_CONTEXT, c.set));
    if (c.ccode == SUCCESSFUL) {
      EXPECT_EQ(c.got, NameContext());
    } else {
      SetNameContext("[Root]");
    }
  }
  std::string tooLong(257, 'x');
  EXPECT_EQ(ERR_DN_TOO_LONG, NWDSSetContext(context, DCK_NAME_CONTEXT, tooLong.c_str()));
}

TEST_F(ClientContexts, FlagsAreKeptPerContext) {
  Start();
  SetTypeless(true);
  NWDSContextHandle other = NWDSCreateContext();
  std::uint32_t flags = 0;
  ASSERT_EQ(SUCCESSFUL, NWDSGetContext(context, DCK_FLAGS, &flags));
  EXPECT_EQ(DCV_TYPELESS_NAMES, flags & DCV_TYPELESS_NAMES);
  ASSERT_EQ(SUCCESSFUL, NWDSGetContext(other, DCK_FLAGS, &flags));
  EXPECT_EQ(0u, flags & DCV_TYPELESS_NAMES);
}

TEST_F(ClientContexts, BadHandlesKeysAndPlacesGiveCodes) {
  Start();
  std::uint32_t flags = 0;
  char name[MAX_DN_CHARS + 1] = {};
  EXPECT_EQ(ERR_BAD_CONTEXT, NWDSGetContext(context + 100, DCK_FLAGS, &flags));
  EXPECT_EQ(ERR_BAD_CONTEXT, NWDSSetContext(context + 100, DCK_FLAGS, &flags));
  EXPECT_EQ(ERR_BAD_CONTEXT, NWDSCanonicalizeName(context + 100, "Bob", name));
  EXPECT_EQ(ERR_BAD_KEY, NWDSGetContext(context, 77, &flags));
  EXPECT_EQ(ERR_BAD_KEY, NWDSSetContext(context, 77, &flags));
  EXPECT_EQ(ERR_NULL_POINTER, NWDSGetContext(context, DCK_FLAGS, nullptr));
  EXPECT_EQ(ERR_NULL_POINTER, NWDSCanonicalizeName(context, nullptr, name));
  EXPECT_EQ(ERR_BAD_CONTEXT, NWDSFreeContext(context + 100));
}

TEST_F(ClientContexts, AContextFreedRightAfterACallOnItIsRefused) {
  Start();
  NWDSContextHandle freed = NWDSCreateContext();
  ASSERT_NE(kFailedContext, freed);
  std::uint32_t flags = 0;
  char name[MAX_DN_CHARS + 1] = {};
  ASSERT_EQ(SUCCESSFUL, NWDSCanonicalizeName(freed, "Bob", name));
  ASSERT_EQ(SUCCESSFUL, NWDSFreeContext(freed));
  EXPECT_EQ(ERR_BAD_CONTEXT, NWDSGetContext(freed, DCK_FLAGS, &flags));
  EXPECT_EQ(ERR_BAD_CONTEXT, NWDSCanonicalizeName(freed, "Bob", name));
  Buf_T* buf = nullptr;
  ASSERT_EQ(SUCCESSFUL, NWDSAllocBuf(DEFAULT_MESSAGE_LEN, &buf));
  EXPECT_EQ(ERR_BAD_CONTEXT, NWDSInitBuf(freed, DSV_READ, buf));
  // Calls in another context in between change nothing.
  EXPECT_EQ(SUCCESSFUL, NWDSInitBuf(context, DSV_READ, buf));
  EXPECT_EQ(ERR_BAD_CONTEXT, NWDSInitBuf(freed, DSV_READ, buf));
  EXPECT_EQ(ERR_BAD_CONTEXT, NWDSFreeContext(freed));
  EXPECT_EQ(SUCCESSFUL, NWDSFreeBuf(buf));
  EXPECT_EQ(SUCCESSFUL, NWDSGetContext(context, DCK_FLAGS, &flags));
}

TEST_F(ClientContexts, FreeingTheLastContextFoldsTheStore) {
  Start();
  NWDSContextHandle second = NWDSCreateContext();
  ASSERT_NE(kFailedContext, second);
  EXPECT_EQ(SUCCESSFUL, NWDSFreeContext(second));
  EXPECT_EQ(0, tree.closeCount);
  EXPECT_EQ(SUCCESSFUL, NWDSFreeContext(context));
  EXPECT_EQ(1, tree.closeCount);
  EXPECT_EQ(ERR_BAD_CONTEXT, NWDSFreeContext(context));
  // A later context opens the store again, and unloading folds it once more.
  context = NWDSCreateContext();
  ASSERT_NE(kFailedContext, context);
  char canonical[MAX_DN_CHARS + 1] = {};
  EXPECT_EQ(SUCCESSFUL, NWDSCanonicalizeName(context, "Bob", canonical));
  EndClient();
  EXPECT_EQ(2, tree.closeCount);
}

TEST(ClientStart, RefusesWorkstationContextsItCannotHold) {
  testing::FakeTree tree;
  std::string error;
  EXPECT_NE(SUCCESSFUL, StartClient(testing::FakeOpener(&tree), "Bob..Acme", &error));
  EXPECT_NE(std::string::npos, error.find("Bob..Acme")) << error;
  EXPECT_NE(SUCCESSFUL, StartClient(testing::FakeOpener(&tree), "Caf\xFF.Acme", &error));
  EXPECT_NE(std::string::npos, error.find("not UTF-8")) << error;
  EXPECT_EQ(nullptr, LoadedClient());
  EXPECT_EQ(kFailedContext, NWDSCreateContext());
  StoreOpener failing = [](std::string* cause) {
    *cause = "tree.ldif:3: not LDIF";
    return std::unique_ptr<TreeStore>();
  };
  EXPECT_NE(SUCCESSFUL, StartClient(failing, "[Root]", &error));
  EXPECT_EQ("tree.ldif:3: not LDIF", error);
  EXPECT_EQ(nullptr, LoadedClient());
}

TEST(ClientStart, TakesAWorkstationContextInCodePageLetters) {
  testing::FakeTree tree;
  std::string error;
  ASSERT_EQ(SUCCESSFUL, StartClient(testing::FakeOpener(&tree), "Caf\xC3\xA9.Acme", &error));
  NWDSContextHandle context = NWDSCreateContext();
  char name[MAX_DN_CHARS + 1] = {};
  EXPECT_EQ(SUCCESSFUL, NWDSGetContext(context, DCK_NAME_CONTEXT, name));
  EXPECT_STREQ("Caf\x82.Acme", name);
  ASSERT_EQ(SUCCESSFUL, NWDSFreeContext(context));
  EndClient();
  // A character the code page lacks is its escape, and an escape typed as such is one too.
  ASSERT_EQ(SUCCESSFUL,
            StartClient(testing::FakeOpener(&tree), "{U+0416}\xD0\xBE.Caf\xE2\x82\xAC", &error));
  context = NWDSCreateContext();
  EXPECT_EQ(SUCCESSFUL, NWDSGetContext(context, DCK_NAME_CONTEXT, name));
  EXPECT_STREQ("{U+0416}{U+043E}.Caf{U+20AC}", name);
  char canonical[MAX_DN_CHARS + 1] = {};
  EXPECT_EQ(SUCCESSFUL, NWDSCanonicalizeName(context, "Bob", canonical));
  EXPECT_STREQ("CN=Bob.OU={U+0416}{U+043E}.O=Caf{U+20AC}", canonical);
  NWLocaleConv locale{};
  ASSERT_EQ(&locale, NWLlocaleconv(&locale));
  EXPECT_EQ(850, locale.codePage);
  EXPECT_EQ(SUCCESSFUL, NWInitUnicodeTables(locale.countryId, locale.codePage));
  EXPECT_NE(SUCCESSFUL, NWInitUnicodeTables(locale.countryId, 437));
  EXPECT_EQ(SUCCESSFUL, NWFreeUnicodeTables());
  EndClient();
}

}  // namespace
}  // namespace larkspur
