/*
 * Loads the directory client over a tree held in memory and gives tests short ways to set up its
 * context and search it. A test fills the tree, calls Start, and then uses the context made there;
 * the settings helpers change that same context for all later calls. TearDown unloads the client
 * whether or not Start succeeded.
 */
#include "support/fake_client.h"

#include "directory/client/client_session.h"

namespace larkspur::testing {

void AddAcmeTree(FakeTree* tree) {
  tree->Add("o=Acme", "Organization");
  tree->Add("ou=Sales,o=Acme", "Organizational Unit");
  tree->Add("ou=East,ou=Sales,o=Acme", "Organizational Unit");
  tree->Add("cn=Bob,ou=East,ou=Sales,o=Acme", "User");
  tree->Add("cn=Jane,ou=Sales,o=Acme", "User");
  tree->Add("cn=Admin,o=Acme", "User");
  tree->Add("cn=Staff,ou=Sales,o=Acme", "Group");
  tree->Add("o=Other", "Organization");
  tree->Add("cn=Bob,o=Other", "User");
}

void FakeClientTest::Start(const char* workstationContext) {
  std::string error;
  // A failed assertion leaves just this function, not the test that called it, and context then
  // keeps its initial 0.
  ASSERT_EQ(SUCCESSFUL, StartClient(FakeOpener(&tree), workstationContext, &error)) << error;
  context = NWDSCreateContext();
  ASSERT_NE(static_cast<NWDSContextHandle>(ERR_CONTEXT_CREATION), context);
}

void FakeClientTest::TearDown() { EndClient(); }

void FakeClientTest::SetNameContext(const char* name) {
  ASSERT_EQ(SUCCESSFUL, NWDSSetContext(context, DCK_NAME_CONTEXT, name)) << name;
}

void FakeClientTest::SetTypeless(bool on) {
  std::uint32_t flags = 0;
  // Reads the flags first so that switching one bit leaves the others as they were.
  ASSERT_EQ(SUCCESSFUL, NWDSGetContext(context, DCK_FLAGS, &flags));
  flags = on ? (flags | DCV_TYPELESS_NAMES) : (flags & ~DCV_TYPELESS_NAMES);
  ASSERT_EQ(SUCCESSFUL, NWDSSetContext(context, DCK_FLAGS, &flags));
}

std::vector<std::string> FakeClientTest::SearchAll(const char* base, int scope, Buf_T* filter) {
  std::vector<std::string> names;
  Buf_T* result = nullptr;
  EXPECT_EQ(SUCCESSFUL, NWDSAllocBuf(DEFAULT_MESSAGE_LEN, &result));
  // The handle carries the search from batch to batch: -1 starts it, and -1 coming back ends it.
  std::int32_t handle = -1;
  do {
    NWDSCCODE ccode = NWDSSearch(context, base, scope, 0, filter, DS_ATTRIBUTE_VALUES, 0,
                                 nullptr, &handle, 0, nullptr, result);
    EXPECT_EQ(SUCCESSFUL, ccode);
    // Without this a failing search that leaves the handle set would be repeated forever.
    if (ccode != SUCCESSFUL) break;
    std::uint32_t count = 0;
    EXPECT_EQ(SUCCESSFUL, NWDSGetObjectCount(context, result, &count));
    for (std::uint32_t i = 0; i < count; ++i) {
      char name[MAX_DN_CHARS + 1] = {};
      std::uint32_t attrCount = 99;
      Object_Info_T info{};
      EXPECT_EQ(SUCCESSFUL, NWDSGetObjectName(context, result, name, &attrCount, &info));
      names.push_back(name);
    }
  } while (handle != -1);
  NWDSFreeBuf(result);
  return names;
}

}  // namespace larkspur::testing
