#include "directory/rules/tree_compare.h"

#include <gtest/gtest.h>

#include <span>
#include <vector>

#include "support/tree_fixture.h"

namespace larkspur {
namespace {

TEST(MatchesPattern, StarMatchesAnyRunAndOnlyAToZFold) {
  struct Case {
    const char* pattern;
    const char* text;
    bool matches;
  };
  const Case kCases[] = {
      {"*", "", true},
      {"*", "Bob", true},
      {"", "", true},
      {"", "x", false},
      {"bob", "BOB", true},
      {"b*", "Bob", true},
      {"*b", "Bob", true},
      {"*o*", "Bob", true},
      {"*x*", "Bob", false},
      {"b*b", "Bob", true},
      {"b*b", "Bo", false},
      {"a*b*c", "aXbYc", true},
      {"a*b*c", "aXcYb", false},
      {"**", "x", true},
      {"J*", "Jeff Jones", true},
      {"*ss", "Sales Boss", true},
      {"*ab", "aab", true},
      {"\xC3\xA9*", "\xC3\x89t\xC3\xA9", false},
      {"\xC3\xA9*", "\xC3\xA9t\xC3\xA9", true},
      {"?", "x", false},
      // A '\' makes the byte after it plain: a star of the name, not a wildcard.
      {"st\\*ar", "st*ar", true},
      {"st\\*ar", "stXar", false},
      {"st\\**", "st*ar", true},
      {"*\\**", "st*ar", true},
      {"*\\**", "star", false},
      {"*\\*", "st*", true},
      {"*\\*", "st*ar", false},
      {"back\\\\*", "back\\slash", true},
      {"back\\\\*", "backslash", false},
      {"\\B\\o\\b", "bob", true},
      {"a\\", "a\\", true},  // one that ends the pattern stands for itself
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.text);
    EXPECT_EQ(c.matches, MatchesPattern(c.pattern, c.text));
  }
}

TEST(IsValidUtf8, RefusesMalformedSequences) {
  struct Case {
    const char* text;
    bool valid;
  };
  const Case kCases[] = {
      {"plain ASCII text that is longer than eight bytes", true},
      {"J\xC3\xBCrgen", true},
      {"\xE2\x82\xAC and \xF0\x9F\x98\x80", true},
      {"\xC3", false},              // cut short
      {"abcdefgh\xC3(", false},     // bad continuation after the fast ASCII stretch
      {"\xC0\xAF", false},          // overlong
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // beyond U+10FFFF
      {"\xFF", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.valid, IsValidUtf8(c.text));
  }
}

TEST(SameName, ComparesValuesWithoutCaseAndTypesOnlyWhereBothAreTyped) {
  using testing::Name;
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const Case kCases[] = {
      {"cn=Bob.ou=Sales.o=Acme", "Bob.Sales.Acme", true},
      {"cn=Bob.ou=Sales.o=Acme", "CN=BOB.OU=sales.O=acme", true},
      {"cn=Bob.ou=Sales.o=Acme", "ou=Bob.Sales.Acme", false},
      {"cn=Bob.ou=Sales.o=Acme", "Bob.Acme", false},
      {"cn=Bob.o=Acme", "Bobby.Acme", false},
      {"cn=J\xC3\xBCrgen.o=Acme", "J\xC3\x9Crgen.Acme", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(c.same, SameName(Name(c.a), Name(c.b)));
    EXPECT_EQ(c.same, SameName(Name(c.b), Name(c.a)));
  }
  EXPECT_EQ(HashNoCase("Field Sales"), HashNoCase("FIELD sales"));
}

// The hash folds eight bytes at a time: every byte value, at every place of a word and of the
// padded tail, must hash as FoldLetter folds it, and apart from the byte 0x20 away unless that
// is the same letter in the other case.
TEST(HashNoCase, FoldsExactlyTheLettersAToZAtEveryPlace) {
  const std::string base = "Field Sales 0123";  // two whole words
  for (std::size_t length : {std::size_t{1}, std::size_t{7}, std::size_t{8}, std::size_t{13}}) {
    for (std::size_t at = 0; at < length; ++at) {
      for (int c = 0; c < 256; ++c) {
        std::string text = base.substr(0, length);
        text[at] = static_cast<char>(c);
        std::string folded = text;
        folded[at] = FoldLetter(folded[at]);
        ASSERT_EQ(HashNoCase(text), HashNoCase(folded)) << length << " " << at << " " << c;
        std::string other = text;
        other[at] = static_cast<char>(c ^ 0x20);
        if (FoldLetter(other[at]) != FoldLetter(text[at])) {
          ASSERT_NE(HashNoCase(text), HashNoCase(other)) << length << " " << at << " " << c;
        }
      }
    }
  }
  // The length counts: zero bytes at the end do not hash as no bytes.
  EXPECT_NE(HashNoCase(std::string_view("ab\0", 3)), HashNoCase("ab"));
}

TEST(HashName, NamesTheSameWithoutCaseOrTypesHashAlikeWhateverHoldsTheirParts) {
  using testing::Name;
  const DirName bob = Name("cn=Bob.ou=Sales.o=Acme");
  EXPECT_EQ(HashName(bob), HashName(Name("BOB.sales.ACME")));
  struct PartView {
    std::string_view type;
    std::string_view value;
  };
  std::vector<PartView> views;
  for (const NameComponent& part : bob) views.push_back(PartView{part.type, part.value});
  EXPECT_EQ(HashName(bob), HashName(std::span<const PartView>(views)));
  // Parts that differ, or that split the same letters in another place, hash apart here.
  const char* const kOthers[] = {"Bob.Sales",           "Sales.Bob.Acme",  "Bo.bSales.Acme",
                                 "Bob.Sales.Acme.Acme", "Bobb.Sales.Acme", "[Root]"};
  for (const char* other : kOthers) EXPECT_NE(HashName(bob), HashName(Name(other))) << other;
}

}  // namespace
}  // namespace larkspur
