/*
 * Checks that DnForMessage turns a UTF-8 DN into code page 850 text, writing control characters,
 * characters the page lacks and invalid bytes as a backslash and two hex digits per byte.
 */
#include "directory/client/name_too_long.h"

#include <gtest/gtest.h>

namespace larkspur {
namespace {

TEST(DnForMessage, EscapesWhatCouldActOrIsNotInTheCodePage) {
  struct Case {
    const char* what;
    std::string dn;
    std::string text;  // code page 850
  };
  // The C1 literal is split because \x9B would otherwise take the following 2 as a further hex
  // digit.
  const Case kCases[] = {
      {"plain", "cn=Bob,ou=Sales,o=Acme", "cn=Bob,ou=Sales,o=Acme"},
      {"escapes of the DN stay", "cn=a\\,b,o=Acme", "cn=a\\,b,o=Acme"},
      {"carriage return, escape, tab, DEL", "cn=A\r\x1b[2J\t\x7f", "cn=A\\0D\\1B[2J\\09\\7F"},
      {"a letter of the code page", "cn=Caf\xC3\xA9", "cn=Caf\x82"},
      {"a letter it lacks", "cn=\xE2\x82\xAC", "cn=\\E2\\82\\AC"},
      {"a C1 control",
       "cn=\xC2\x9B"
       "2J",
       "cn=\\C2\\9B2J"},
      {"not UTF-8", "cn=\xFF\xC3", "cn=\\FF\\C3"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.text, DnForMessage(c.dn));
  }
}

}  // namespace
}  // namespace larkspur
