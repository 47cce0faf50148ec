/*
 * Checks two steps applied to names and search texts: one strips type prefixes from a name in its
 * own buffer, the other reports a star. Accepted inputs run in the test process and their results
 * are compared. Refused inputs end the process with code 1, so they run in the child of a death
 * test, which matches the message on standard error.
 */
#include "engine/name_checks.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>

#include "pc/display_device.h"

namespace larkspur {
namespace {

// Fatal paths write plain output to standard output; the death test reads standard error.
void WithOutputOnStderr() {
  // Called only inside EXPECT_EXIT statements, so the changed display and the redirected
  // descriptor stay in the child and the other tests keep theirs.
  UseDisplay(nullptr);
  dup2(2, 1);
}

TEST(CheckNameSyntax, RemovesTypePrefixesWhereAComponentBegins) {
  struct Case {
    const char* name;
    const char* result;
  };
  // At most one prefix goes per component: "CN=CN=x" keeps its second "CN=". In the row with four
  // backslashes the name holds two, an escaped backslash, so the dot after them does end the
  // component and the next "CN=" goes as well.
  const Case kCases[] = {
      {"CN=J*.OU=Dept.O=Org", "J*.Dept.Org"},
      {"ou=Dept", "Dept"},
      {"C=X", "X"},
      {"cN=x.Ou=y", "x.y"},
      {"L=Here.O=Org", "Here.Org"},
      {"OU=D*.O=Org.C=XX", "D*.Org.XX"},
      {".CN=X.O=Org", ".X.Org"},
      {"CN=X..O=Org", "X..Org"},
      {"Admin", "Admin"},
      // Other types stay, and so does a prefix's text inside another type or a value.
      {"UID=jdoe.OU=People.DC=example.DC=com", "UID=jdoe.People.DC=example.DC=com"},
      {"DC=example", "DC=example"},
      {"ST=x.T=y", "ST=x.T=y"},
      {"ACN=B", "ACN=B"},
      {"CO=x", "CO=x"},
      {"CN=CN=x", "CN=x"},
      {"CC==X", "CC==X"},
      {"O==x", "=x"},
      // An escaped dot ends no component.
      {"CN=a\\.CN=b.O=c", "a\\.CN=b.c"},
      {"CN=a\\\\.CN=b", "a\\\\.b"},
      {"CN=x\\", "x\\"},
      {"C", "C"},
      {"CN", "CN"},
      {"", ""},
      {"*", "*"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    char name[260];
    // The check edits its argument in place, so the literal is copied to a writable array first.
    std::strcpy(name, c.name);
    CheckNameSyntax(name);
    EXPECT_STREQ(c.result, name);
  }
}

TEST(CheckWildcards, TellsWhetherTheTextHoldsAStar) {
  struct Case {
    const char* text;
    int wildcardAllowed;
    int result;
  };
  // A star appears only in rows that allow it; with 0 it would end the whole test program.
  const Case kCases[] = {
      {"Bob", 0, 0}, {"Bob", 1, 0}, {"J*", 1, 1}, {"**", 1, 1}, {"", 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.result, CheckWildcards(c.text, static_cast<std::int16_t>(c.wildcardAllowed)));
  }
}

TEST(NameChecksDeathTest, RefusedNamesEndTheRun) {
  EXPECT_EXIT(
      {
        WithOutputOnStderr();
        char name[] = "=Bob.O=Org";
        CheckNameSyntax(name);
      },
      ::testing::ExitedWithCode(1), "^Syntax error in name \\[=Bob\\.O=Org\\]\n$");

  struct Case {
    const char* text;
    int wildcardAllowed;
    const char* message;
  };
  // These are regular expressions, hence the escaped '?' and dots, and the anchors leave no room
  // for other output. "*?" with wildcards refused still expects the question mark's message, so
  // that check wins over the star's wherever the two stand.
  const char* kQuestion = "^\nThe '\\?' is not a valid wildcard character in NDS\\.\n$";
  const char* kStar = "^\nUse of wildcard is not allowed for this entry\\.\n$";
  const Case kCases[] = {
      {"J?", 1, kQuestion},
      {"J?", 0, kQuestion},
      {"*?", 0, kQuestion},
      {"?*", 0, kQuestion},
      {"J*", 0, kStar},
      {"Full Name*", 0, kStar},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EXIT(
        {
          WithOutputOnStderr();
          CheckWildcards(c.text, static_cast<std::int16_t>(c.wildcardAllowed));
        },
        ::testing::ExitedWithCode(1), c.message);
  }
}

}  // namespace
}  // namespace larkspur
