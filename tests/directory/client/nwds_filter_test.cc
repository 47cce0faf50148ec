#include "directory/client/nwds_filter.h"

#include <gtest/gtest.h>

#include <string>

#include "directory/nwds.h"
#include "support/fake_client.h"

namespace larkspur {
namespace {

TEST(PatternOfNdsValue, TakesTheNamesEscapesOffAndKeepsAnEscapedStarPlain) {
  struct Case {
    const char* value;  // the object part of a name, as the engine passes it
    const char* pattern;
  };
  const Case kCases[] = {
      {"J*", "J*"},
      {"x)(cn\\=*", "x)(cn=*"},
      {"do\\.t*", "do.t*"},
      {"st\\**", "st\\**"},
      {"back\\\\*", "back\\\\*"},
      {"a\\+b", "a+b"},
      {"", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.value);
    std::string pattern = "room used before";
    EXPECT_TRUE(PatternOfNdsValue(c.value, &pattern));
    EXPECT_EQ(c.pattern, pattern);
  }
  std::string pattern;
  EXPECT_FALSE(PatternOfNdsValue("ends in \\", &pattern));
}

class ClientFilter : public testing::FakeClientTest {};

TEST_F(ClientFilter, AFilterValueEndingInALoneBackslashIsRefused) {
  Start();
  Buf_T* buf = nullptr;
  ASSERT_EQ(SUCCESSFUL, NWDSAllocBuf(DEFAULT_MESSAGE_LEN, &buf));
  ASSERT_EQ(SUCCESSFUL, NWDSInitBuf(context, DSV_SEARCH_FILTER, buf));
  Filter_Cursor_T* cursor = nullptr;
  ASSERT_EQ(SUCCESSFUL, NWDSAllocFilter(&cursor));
  EXPECT_EQ(SUCCESSFUL, NWDSAddFilterToken(cursor, FTOK_ANAME, "CN", SYN_CLASS_NAME));
  EXPECT_EQ(SUCCESSFUL, NWDSAddFilterToken(cursor, FTOK_EQ, nullptr, 0));
  EXPECT_EQ(SUCCESSFUL, NWDSAddFilterToken(cursor, FTOK_AVAL, "x\\", SYN_CLASS_NAME));
  EXPECT_EQ(SUCCESSFUL, NWDSAddFilterToken(cursor, FTOK_END, nullptr, 0));
  EXPECT_EQ(ERR_INVALID_FILTER, NWDSPutFilter(context, buf, cursor, nullptr));
  EXPECT_EQ(SUCCESSFUL, NWDSFreeBuf(buf));
}

}  // namespace
}  // namespace larkspur
