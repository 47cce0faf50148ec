#include "console/text_utils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace larkspur {
namespace {

// Runs an in-place routine on a copy of input in a roomy buffer; checks it returns that buffer.
template <typename Routine>
std::string InPlace(const char* input, Routine routine) {
  char buffer[64] = {};
  // At most 63 bytes are copied into the zeroed 64, so the text always ends in a terminator and
  // PadTo has room to lengthen it.
  std::strncpy(buffer, input, sizeof buffer - 1);
  EXPECT_EQ(buffer, routine(buffer));
  return buffer;
}

TEST(IsBlank, EmptyOrWhiteSpaceOnly) {
  struct Case { const char* text; int blank; };
  // Bytes past ASCII, such as 0xA0 and 0xFF, do not count as white space.
  const Case kCases[] = {
      {"", 1}, {" \t ", 1}, {" \n\v\f\r", 1}, {" a ", 0}, {"x", 0}, {"\xA0", 0}, {"\xFF ", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.blank, IsBlank(c.text));
  }
}

TEST(Trim, RemovesWhiteSpaceOnEachSide) {
  struct Case { const char* text; const char* left; const char* right; };
  const Case kCases[] = {
      {"", "", ""},
      {"   ", "", ""},
      {" \t Bob \r\n", "Bob \r\n", " \t Bob"},
      {"Bob", "Bob", "Bob"},
      {" a b ", "a b ", " a b"},
      {"\xE9 ", "\xE9 ", "\xE9"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    // Each routine gets its own copy of the text, so the left trim cannot affect the right one.
    EXPECT_EQ(c.left, InPlace(c.text, TrimLeft));
    EXPECT_EQ(c.right, InPlace(c.text, TrimRight));
  }
}

TEST(RightJustify, MovesTextToTheEndOfItsLength) {
  struct Case { const char* text; const char* result; };
  // White space at the end is dropped and made up with spaces in front, so the length stays: "  ab
  // " keeps its six characters. A trailing tab comes back as a space, and the blank inside "a b"
  // stays.
  const Case kCases[] = {
      {"abc   ", "   abc"}, {"  ab  ", "    ab"}, {"abc", "abc"}, {"   ", "   "}, {"", ""},
      {"a b\t", " a b"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.result, InPlace(c.text, RightJustify));
  }
}

TEST(PadTo, CutsOrPadsToExactly) {
  struct Case { const char* text; int n; const char* result; };
  // The length becomes exactly n, and a negative n acts like 0 and empties the text.
  const Case kCases[] = {
      {"abcdef", 3, "abc"}, {"ab", 5, "ab   "}, {"abc", 3, "abc"}, {"", 2, "  "}, {"ab", 0, ""},
      {"ab", -4, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.result, InPlace(c.text, [&](char* t) { return PadTo(t, static_cast<std::int16_t>(c.n)); }));
  }
}

TEST(ShiftLeft, DropsFirstCharactersAndKeepsLength) {
  struct Case { const char* text; int n; const char* result; };
  // Spaces fill up from the right: "abcd" shifted by 2 is "cd  ". A count beyond the length blanks
  // the text without lengthening it, so 9 on four characters gives four spaces.
  const Case kCases[] = {
      {".abc", 1, "abc "}, {".abc", 9, "    "}, {".abc", 4, "    "}, {"abcd", 2, "cd  "},
      {"", 3, ""}, {"ab", 0, "ab"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.result,
              InPlace(c.text, [&](char* t) { return ShiftLeft(t, static_cast<std::int16_t>(c.n)); }));
  }
}

TEST(FindNoCase, FindsFirstPlaceWithLettersOfEitherCase) {
  char text[] = "cn=Admin.O=Org";
  EXPECT_EQ(text, FindNoCase("CN=", text));
  // The pattern comes first and the text second; "cn=Admin." takes offsets 0 to 8, so "O=" is
  // found at 9.
  EXPECT_EQ(text + 9, FindNoCase("o=", text));
  EXPECT_EQ(text + 3, FindNoCase("ADMIN", text));
  EXPECT_EQ(nullptr, FindNoCase("Orgs", text));
  EXPECT_EQ(nullptr, FindNoCase("x", text));
  char accented[] = "\x82t\x90";  // only A to Z fold: these two must not match each other
  EXPECT_EQ(nullptr, FindNoCase("\x90T\x90", accented));
  char empty[] = "";
  EXPECT_EQ(nullptr, FindNoCase("a", empty));
}

TEST(FindNoCase, PatternsWithCharactersOtherThanLetters) {
  struct Case { const char* pattern; const char* text; int at; };  // -1: not found
  // In "o=a.ou=b" the "=" signs stand at 1 and 6. "OU=" has two letters before its own, so the
  // first would need a start at -1 and the second gives 6 - 2 = 4.
  const Case kCases[] = {
      {"OU=", "o=a.ou=b", 4},       // an "=" before the match is passed over
      {"=x", "a=b=X", 3},           // the pattern starts with the character looked for
      {"CN=", "N=a", -1},           // the character is there, too near the start
      {"CN=", "cN", -1},            // the text is shorter than the letters before it
      {"a.b", "A.c.a.B", 4},
      {"ab=", "aab=", 1},
      {"\x82x", "\x82X", 0},       // a byte past ASCII matches only itself
      {"\x82x", "\x90x", -1},
      {"O=", "O", -1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pattern);
    std::string text = c.text;
    char* found = FindNoCase(c.pattern, text.data());
    // The returned pointer lies inside the text, so subtracting its start gives the offset; null
    // has to be sorted out first.
    EXPECT_EQ(c.at, found == nullptr ? -1 : static_cast<int>(found - text.data()));
  }
}

TEST(RemoveAll, RemovesEveryOccurrence) {
  struct Case { const char* pattern; const char* text; const char* result; };  // null: none removed
  // In "aabb" the match at 1 is cut out and the search goes on at offset 1, which now holds the
  // last "b"; the "ab" formed across the gap is therefore kept. Matches that stand side by side,
  // as in "CN=CN=", both go. An empty pattern counts as not found.
  const Case kCases[] = {
      {"CN=", "cn=Admin.O=Org", "Admin.O=Org"},
      {"O=", "cn=Admin.O=Org", "cn=Admin.Org"},
      {"OU=", "OU=a.ou=b.Ou=c", "a.b.c"},
      {"ab", "abab", ""},
      {"ab", "aabb", "ab"},  // the search goes on from the removal, never back before it
      {"CN=", "xCN=CN=ycn=zCN=", "xyz"},
      {"x", "cn=Admin", nullptr},
      {"", "abc", nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.pattern) + " in " + c.text);
    char buffer[64] = {};
    std::strncpy(buffer, c.text, sizeof buffer - 1);
    char* result = RemoveAll(c.pattern, buffer);
    // Null means nothing was removed and the buffer must be unchanged; "abab" without "ab" gives
    // the buffer itself, holding an empty text.
    if (c.result == nullptr) {
      EXPECT_EQ(nullptr, result);
      EXPECT_STREQ(c.text, buffer);
    } else {
      EXPECT_EQ(buffer, result);
      EXPECT_STREQ(c.result, buffer);
    }
  }
}

}  // namespace
}  // namespace larkspur
