/*
 * Tests the steps that need no server: accepting a URL, translating LDAP results into completion
 * codes, and reading settings from the environment. The first two run tables of independent cases.
 * The settings test changes the process environment step by step, so its order matters: each check
 * relies on the variables left by those before it.
 */
#include "directory/server/ldap_connection.h"
#include "directory/store_choice.h"

#include <gtest/gtest.h>
#include <ldap.h>

#include <cstdlib>

#include "directory/rules/tree_store.h"

namespace larkspur {
namespace {

TEST(LdapUrl, OnlyAServersAddressIsTaken) {
  struct Case {
    const char* url;
    bool usable;
  };
  // Scheme, host and port may be given, with at most a bare slash after them. A DN, a search part,
  // a space or a line break makes the URL unusable. An empty host is refused for ldap but accepted
  // for ldapi, which names a local socket with its slashes written as %2F.
  const Case kCases[] = {
      {"ldap://127.0.0.1", true},
      {"ldap://127.0.0.1:3890", true},
      {"ldap://127.0.0.1:3890/", true},
      {"LDAPS://ldap.example.net", true},
      {"ldapi://%2Ftmp%2Fslapd%2Fldapi", true},
      {"ldapi://", true},
      {"ldap://127.0.0.1/o=Acme", false},
      {"ldap://127.0.0.1/??sub?(objectClass=*)", false},
      {"ldap://127.0.0.1?x", false},
      {"ldap://127.0.0.1:3890 x", false},
      {"ldap://127.0.0.1\r\n", false},
      {"ldap://", false},
      {"ldap://:389", false},
      {"ldap://[::1", false},
      {"http://127.0.0.1", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.url);
    // Declared anew for each case, so a cause left by an earlier URL cannot satisfy the check
    // below.
    std::string cause;
    EXPECT_EQ(c.usable, IsUsableLdapUrl(c.url, &cause)) << cause;
    if (!c.usable) {
      EXPECT_FALSE(cause.empty());
    }
  }
  EXPECT_TRUE(IsLdapUrl("ldapi://x"));
  EXPECT_FALSE(IsLdapUrl("/srv/tree.ldif"));
  // Starting with "ldap" is not enough: without "://" this is a file name.
  EXPECT_FALSE(IsLdapUrl("ldap.ldif"));
}

TEST(LdapCodes, ServerAnswersMapToCompletionCodes) {
  struct Case {
    int result;
    bool removal;
    NWDSCCODE ccode;
  };
  // The removal flag decides what LDAP_NO_SUCH_ATTRIBUTE means: a missing value when removing, a
  // missing attribute otherwise.
  const Case kCases[] = {
      {LDAP_SUCCESS, false, SUCCESSFUL},
      {LDAP_NO_SUCH_OBJECT, false, ERR_NO_SUCH_ENTRY},
      {LDAP_NO_SUCH_ATTRIBUTE, true, ERR_NO_SUCH_VALUE},
      {LDAP_NO_SUCH_ATTRIBUTE, false, ERR_NO_SUCH_ATTRIBUTE},
      {LDAP_UNDEFINED_TYPE, false, ERR_NO_SUCH_ATTRIBUTE},
      {LDAP_TYPE_OR_VALUE_EXISTS, false, ERR_DUPLICATE_VALUE},
      {LDAP_INSUFFICIENT_ACCESS, false, ERR_NO_ACCESS},
      {LDAP_REFERRAL, false, ERR_NO_REFERRALS},
      {LDAP_SERVER_DOWN, false, ERR_TRANSPORT_FAILURE},
      {LDAP_TIMEOUT, false, ERR_TRANSPORT_FAILURE},
      {LDAP_UNWILLING_TO_PERFORM, false, ERR_FATAL},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.result);
    EXPECT_EQ(c.ccode, CodeOfLdapResult(c.result, c.removal));
  }
}

TEST(LdapSettings, ComeFromTheEnvironmentButNeverThePassword) {
  setenv("LARKSPUR_BIND_DN", "cn=admin,o=Acme", 1);
  // Cleared first, so that settings from the shell running the tests cannot change the results.
  unsetenv("LARKSPUR_BIND_PASSWORD_FILE");
  unsetenv("LARKSPUR_STARTTLS");
  unsetenv("LARKSPUR_ACL_ATTRIBUTE");
  LdapSettings settings;
  std::string error;
  EXPECT_FALSE(LdapSettingsFromEnvironment("ldap://127.0.0.1", &settings, &error));
  EXPECT_NE(std::string::npos, error.find("LARKSPUR_BIND_PASSWORD_FILE")) << error;
  // The path alone satisfies the check: the settings are accepted without the password being read
  // from it.
  setenv("LARKSPUR_BIND_PASSWORD_FILE", "/nowhere/password", 1);
  ASSERT_TRUE(LdapSettingsFromEnvironment("ldap://127.0.0.1", &settings, &error)) << error;
  EXPECT_EQ("ACL", settings.aclAttribute);
  EXPECT_FALSE(settings.startTls);
  // Parentheses are filter syntax in LDAP, so a name holding them is refused.
  setenv("LARKSPUR_ACL_ATTRIBUTE", "ACL)(x", 1);
  EXPECT_FALSE(LdapSettingsFromEnvironment("ldap://127.0.0.1", &settings, &error));
  // A valid name again, so the next refusal can only come from the STARTTLS value.
  setenv("LARKSPUR_ACL_ATTRIBUTE", "aclValue", 1);
  setenv("LARKSPUR_STARTTLS", "yes", 1);
  EXPECT_FALSE(LdapSettingsFromEnvironment("ldap://127.0.0.1", &settings, &error));
  // The environment belongs to the whole process, and later tests would otherwise inherit these
  // values.
  for (const char* name : {"LARKSPUR_BIND_DN", "LARKSPUR_BIND_PASSWORD_FILE", "LARKSPUR_STARTTLS",
                           "LARKSPUR_ACL_ATTRIBUTE"}) {
    unsetenv(name);
  }
}

}  // namespace
}  // namespace larkspur
