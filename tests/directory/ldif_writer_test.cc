/*
 * Checks AppendLdifLine against the exact text of each line, then that it adds to text already
 * there with the line ending it is given.
 */
#include "directory/ldif_writer.h"

#include <gtest/gtest.h>

namespace larkspur {
namespace {

TEST(AppendLdifLine, WritesPlainTextPlainAndTheRestBase64) {
  struct Case {
    std::string value;
    const char* line;
  };
  // A line break, a NUL, a byte above 127, a space at either end or a leading ":" or "<" calls for
  // base64.
  const Case kCases[] = {
      {"1#subtree#[Public]#Title", "ACL: 1#subtree#[Public]#Title\n"},
      {"a\nb", "ACL:: YQpi\n"},
      {std::string("a\0b", 3), "ACL:: YQBi\n"},
      {" lead", "ACL:: IGxlYWQ=\n"},
      {":colon", "ACL:: OmNvbG9u\n"},
      {"<url", "ACL:: PHVybA==\n"},
      {"trail ", "ACL:: dHJhaWwg\n"},
      {"J\xC3\xBCrgen", "ACL:: SsO8cmdlbg==\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    std::string out;
    ASSERT_TRUE(AppendLdifLine(&out, "ACL", c.value));
    EXPECT_EQ(c.line, out);
  }
  std::string out = "x\r\n";
  ASSERT_TRUE(AppendLdifLine(&out, "cn", "Bob", "\r\n"));
  EXPECT_EQ("x\r\ncn: Bob\r\n", out);
}

}  // namespace
}  // namespace larkspur
