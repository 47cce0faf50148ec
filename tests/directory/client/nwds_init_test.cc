#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "directory/nwds.h"
#include "support/run_larkspur.h"
#include "support/tree_file_client.h"

namespace larkspur {
namespace {

constexpr const char* kTree =
    "version: 1\n"
    "\n"
    "dn: o=Acme\n"
    "objectClass: Organization\n"
    "o: Acme\n"
    "\n"
    "dn: cn=Admin,o=Acme\n"
    "objectClass: User\n"
    "cn: Admin\n"
    "\n"
    "dn: ou=Sales,o=Acme\n"
    "objectClass: Organizational Unit\n"
    "ou: Sales\n"
    "\n"
    "dn: cn=Bob,ou=Sales,o=Acme\n"
    "objectClass: User\n"
    "cn: Bob\n"
    "ACL: 2#entry#cn=Admin,o=Acme#Full Name\n";

// The client loaded from the environment on trees written into a scratch folder.
class ClientInit : public testing::TreeFileClientTest {
 protected:
  testing::ScratchDir dir;
};

TEST_F(ClientInit, FailsWithOneLineNamingTheCause) {
  dir.Write("bad.ldif", "version: 1\n\ndn: cn=Bob,,o=Nowhere\nobjectClass: User\ncn: Bob\n");
  dir.Write("tree.ldif", kTree);
  // An ACL value whose attribute name holds a line break: "1#entry#[Public]#CN\nX".
  dir.Write("break.ldif", "dn: o=A\nACL:: MSNlbnRyeSNbUHVibGljXSNDTgpY\n");
  dir.Write("bytes.ldif", "dn: o=A\n\ndn: cn=\xC2\x9B\x32J\xFF,o=A\n");
  struct Case {
    const char* path;
    const char* context;
    const char* cause;
  };
  const Case kCases[] = {
      {nullptr, nullptr, "LARKSPUR_DIRECTORY"},
      {"missing.ldif", nullptr, "missing.ldif"},
      {"bad.ldif", nullptr, "bad.ldif:3"},
      {"break.ldif", nullptr, "break.ldif:2: bad ACL value \"1#entry#[Public]#CN{U+000A}X\""},
      {"bytes.ldif", nullptr, "bytes.ldif:3: bad dn \"cn={U+009B}2J{0xFF},o=A\" (not UTF-8)"},
      {"tree.ldif", "Sales..Acme", "LARKSPUR_CONTEXT"},
      {"tree.ldif", "\xFF.Acme", "\"{0xFF}.Acme\" is not UTF-8 text"},
      // What a line cannot show as it is comes escaped, never raw.
      {"gone\xC2\x9B\x1B\xFF.ldif", nullptr, "gone{U+009B}{U+001B}{0xFF}.ldif: cannot open"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.cause);
    std::string path = c.path == nullptr ? "" : dir.File(c.path);
    std::string err;
    EXPECT_NE(SUCCESSFUL, Init(c.path == nullptr ? nullptr : path.c_str(), c.context, &err));
    EXPECT_NE(std::string::npos, err.find(c.cause)) << err;
    EXPECT_EQ(1, std::count(err.begin(), err.end(), '\n')) << err;
    EXPECT_EQ(static_cast<NWDSContextHandle>(ERR_CONTEXT_CREATION), NWDSCreateContext());
    TearDown();
  }
}

TEST_F(ClientInit, AChangeReachesTheTreeFileWhenTheLastContextIsFreed) {
  dir.Write("tree.ldif", kTree);
  ASSERT_NO_FATAL_FAILURE(Open(dir.File("tree.ldif"), "Sales.Acme"));

  Buf_T* change = nullptr;
  ASSERT_EQ(SUCCESSFUL, NWDSAllocBuf(DEFAULT_MESSAGE_LEN, &change));
  ASSERT_EQ(SUCCESSFUL, NWDSInitBuf(context, DSV_MODIFY_ENTRY, change));
  ASSERT_EQ(SUCCESSFUL, NWDSPutChange(context, change, DS_REMOVE_VALUE, "ACL"));
  Object_ACL_T old{const_cast<char*>("Full Name"), const_cast<char*>("Admin."), 2};
  ASSERT_EQ(SUCCESSFUL, NWDSPutAttrVal(context, change, SYN_OBJECT_ACL, &old));
  ASSERT_EQ(SUCCESSFUL, NWDSPutChange(context, change, DS_ADD_VALUE, "ACL"));
  Object_ACL_T added{const_cast<char*>("Full Name"), const_cast<char*>(".Admin.Acme"), 3};
  ASSERT_EQ(SUCCESSFUL, NWDSPutAttrVal(context, change, SYN_OBJECT_ACL, &added));
  ASSERT_EQ(SUCCESSFUL, NWDSModifyObject(context, "bob", nullptr, 0, change));
  NWDSFreeBuf(change);

  Buf_T* result = nullptr;
  ASSERT_EQ(SUCCESSFUL, NWDSAllocBuf(DEFAULT_MESSAGE_LEN, &result));
  std::int32_t handle = -1;
  ASSERT_EQ(SUCCESSFUL, NWDSSearch(context, "", DS_SEARCH_SUBTREE, 0, nullptr,
                                   DS_ATTRIBUTE_VALUES, 0, nullptr, &handle, 0, nullptr, result));
  EXPECT_EQ(-1, handle);
  std::uint32_t count = 0;
  ASSERT_EQ(SUCCESSFUL, NWDSGetObjectCount(context, result, &count));
  EXPECT_EQ(2u, count);
  NWDSFreeBuf(result);

  ASSERT_EQ(SUCCESSFUL, NWDSFreeContext(context));
  std::string text = dir.Read("tree.ldif");
  EXPECT_NE(std::string::npos, text.find("ACL: 3#subtree#cn=Admin,o=Acme#Full Name")) << text;
  EXPECT_EQ(std::string::npos, text.find("ACL: 2#")) << text;
}

TEST_F(ClientInit, RemovingEveryValueWhileReadingInChunksEmptiesTheAcl) {
  std::string tree = kTree;
  for (int i = 0; i < 120; ++i) {
    tree += "ACL: " + std::to_string(i) + "#subtree#cn=Admin,o=Acme#Title " + std::to_string(i) +
            "\n";
  }
  dir.Write("tree.ldif", tree);
  ASSERT_NO_FATAL_FAILURE(Open(dir.File("tree.ldif"), "Sales.Acme"));
  Buf_T* wanted = nullptr;
  Buf_T* out = nullptr;
  Buf_T* change = nullptr;
  ASSERT_EQ(SUCCESSFUL, NWDSAllocBuf(DEFAULT_MESSAGE_LEN, &wanted));
  ASSERT_EQ(SUCCESSFUL, NWDSAllocBuf(DEFAULT_MESSAGE_LEN, &out));
  ASSERT_EQ(SUCCESSFUL, NWDSAllocBuf(DEFAULT_MESSAGE_LEN, &change));
  ASSERT_EQ(SUCCESSFUL, NWDSInitBuf(context, DSV_READ, wanted));
  ASSERT_EQ(SUCCESSFUL, NWDSPutAttrName(context, wanted, "ACL"));
  int removed = 0;
  int chunks = 0;
  std::int32_t handle = -1;
  do {
    ASSERT_EQ(SUCCESSFUL, NWDSRead(context, "Bob", DS_ATTRIBUTE_VALUES, 0, wanted, &handle, out));
    ++chunks;
    std::uint32_t attrCount = 0;
    ASSERT_EQ(SUCCESSFUL, NWDSGetAttrCount(context, out, &attrCount));
    char attrName[MAX_SCHEMA_NAME_CHARS + 1] = {};
    std::uint32_t valCount = 0;
    std::uint32_t syntax = 0;
    ASSERT_EQ(SUCCESSFUL, NWDSGetAttrName(context, out, attrName, &valCount, &syntax));
    for (std::uint32_t i = 0; i < valCount; ++i) {
      std::uint32_t size = 0;
      ASSERT_EQ(SUCCESSFUL, NWDSComputeAttrValSize(context, out, syntax, &size));
      std::vector<char> storage(size);
      ASSERT_EQ(SUCCESSFUL, NWDSGetAttrVal(context, out, syntax, storage.data()));
      ASSERT_EQ(SUCCESSFUL, NWDSInitBuf(context, DSV_MODIFY_ENTRY, change));
      ASSERT_EQ(SUCCESSFUL, NWDSPutChange(context, change, DS_REMOVE_VALUE, "ACL"));
      ASSERT_EQ(SUCCESSFUL, NWDSPutAttrVal(context, change, SYN_OBJECT_ACL, storage.data()));
      ASSERT_EQ(SUCCESSFUL, NWDSModifyObject(context, "Bob", nullptr, 0, change));
      ++removed;
    }
  } while (handle != -1);
  EXPECT_EQ(121, removed);
  EXPECT_GT(chunks, 1);
  std::int32_t again = -1;
  EXPECT_EQ(ERR_NO_SUCH_ATTRIBUTE,
            NWDSRead(context, "Bob", DS_ATTRIBUTE_VALUES, 0, wanted, &again, out));
  NWDSFreeBuf(wanted);
  NWDSFreeBuf(out);
  NWDSFreeBuf(change);
  ASSERT_EQ(SUCCESSFUL, NWDSFreeContext(context));
  EXPECT_EQ(std::string::npos, dir.Read("tree.ldif").find("ACL:"));
}

}  // namespace
}  // namespace larkspur
