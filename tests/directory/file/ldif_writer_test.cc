#include "directory/file/ldif_writer.h"

#include <gtest/gtest.h>

// ldif.h uses FILE without declaring it.
#include <cstdio>

#include <ldap.h>
#include <ldif.h>

namespace larkspur {
namespace {

TEST(AppendLdifLine, WritesPlainTextPlainAndTheRestBase64) {
  struct Case {
    std::string value;
    const char* line;
  };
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
  // Around the length where lines are folded, and with characters at the edges of plain text,
  // every line is what the library writes.
  for (std::size_t length = 60; length < 90; ++length) {
    for (const char* edge : {"~", " ", "\x7f", "\t", "!"}) {
      const std::string value = "1#subtree#" + std::string(length - 11, 'x') + edge;
      SCOPED_TRACE(value);
      std::string ours;
      ASSERT_TRUE(AppendLdifLine(&ours, "ACL", value));
      char* theirs = ldif_put_wrap(LDIF_PUT_VALUE, "ACL", value.data(), value.size(), 0);
      ASSERT_NE(nullptr, theirs);
      EXPECT_EQ(std::string(theirs), ours);
      ber_memfree(theirs);
    }
  }
  std::string out = "x\r\n";
  ASSERT_TRUE(AppendLdifLine(&out, "cn", "Bob", "\r\n"));
  EXPECT_EQ("x\r\ncn: Bob\r\n", out);
}

}  // namespace
}  // namespace larkspur
