/*
 * Checks the conversion between DN text and a DirName, whose parts run from the entry up to the
 * root. What NameToDnText writes must come back unchanged through DnTextToName, text that names no
 * entry must be refused with a fitting fault, and attribute types keep their spelling. The last
 * test pins the numbers two functions give for an attribute.
 */
#include "directory/dn_text.h"

#include <gtest/gtest.h>

namespace larkspur {
namespace {

TEST(DnText, EveryValueSurvivesTheRoundTrip) {
  // Beside plain values stand ones with separators, quotes, a leading number sign, blanks at
  // either end and a line break, which would split the text if written as they are.
  const char* const kValues[] = {
      "Bob",       "Field Sales", "a,b",           "a+b",        "a=b", "a\"b",
      "a\\b",      "a<b>c",       "a;b",           "#hash",      "a#b", " leading",
      "trailing ", "line\nbreak", "J\xC3\xBCrgen", "dn: o=Evil",
  };
  for (const char* value : kValues) {
    SCOPED_TRACE(value);
    const DirName name{{"cn", value}, {"ou", "Sales"}, {"O", "Acme"}};
    std::string text;
    ASSERT_TRUE(NameToDnText(name, &text));
    DirName back;
    std::string fault;
    ASSERT_TRUE(DnTextToName(text, &back, &fault)) << text << ": " << fault;
    ASSERT_EQ(3u, back.size()) << text;
    EXPECT_EQ(value, back[0].value);
    EXPECT_EQ("cn", back[0].type);
    EXPECT_EQ("O", back[2].type);
  }
}

TEST(DnText, RefusesWhatIsNoTreeName) {
  struct Case {
    const char* text;
    const char* fault;
  };
  const Case kCases[] = {
      {"", "empty DN"},
      {"cn=Bob,,o=Acme", "bad DN"},
      {"Bob", "bad DN"},
      {"1x=bob,o=Acme", "bad DN"},
      {"u_d=bob,o=Acme", "bad DN"},
      {"cn=a+sn=b,o=Acme", "multi-valued"},
      {"cn=#414243,o=Acme", "hex"},
      {"cn=,o=Acme", "empty"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    DirName name;
    std::string fault;
    EXPECT_FALSE(DnTextToName(c.text, &name, &fault));
    EXPECT_NE(std::string::npos, fault.find(c.fault)) << fault;
    // A refusal leaves no parts behind, even where the text began well, as in cn=Bob,,o=Acme.
    EXPECT_TRUE(name.empty());
    // A null name is allowed: the text is still judged.
    EXPECT_FALSE(DnTextToName(c.text, nullptr, &fault));
  }
  std::string text;
  // The other direction refuses too, since a part without a type has no DN form.
  EXPECT_FALSE(NameToDnText(DirName{{"", "Bob"}, {"o", "Acme"}}, &text));
}

TEST(DnText, AnyAttributeNamesAnEntryAsSpelled) {
  DirName name;
  std::string fault;
  ASSERT_TRUE(DnTextToName("uid=jdoe,DC=example,dc=com", &name, &fault)) << fault;
  ASSERT_EQ(3u, name.size());
  EXPECT_EQ("uid", name[0].type);
  EXPECT_EQ("jdoe", name[0].value);
  EXPECT_EQ("DC", name[1].type);
  EXPECT_EQ("dc", name[2].type);
  // The name is reused on purpose: a second parse replaces the parts of the first.
  ASSERT_TRUE(DnTextToName("2.5.4.3=Bob,o=Acme", &name, &fault)) << fault;
  EXPECT_EQ("2.5.4.3", name[0].type);
  std::string text;
  ASSERT_TRUE(NameToDnText(DirName{{"uid", "j,doe"}, {"dc", "com"}}, &text));
  // The comma is written as a backslash and its hex code, 2C.
  EXPECT_EQ("uid=j\\2Cdoe,dc=com", text);
}

TEST(DnText, KnowsWhichNamingTypeAnAttributeHolds) {
  struct Case {
    const char* attribute;
    int nds;   // NdsNamingType
    int held;  // HeldNamingType
  };
  // Case does not matter, and -1 means no naming type. Long spellings count for HeldNamingType
  // alone: organizationalUnitName gives -1 and 2, where ou gives 2 from both.
  const Case kCases[] = {{"c", 0, 0},
                         {"O", 1, 1},
                         {"ou", 2, 2},
                         {"L", 3, 3},
                         {"cn", 4, 4},
                         {"commonName", -1, 4},
                         {"organizationalUnitName", -1, 2},
                         {"countryName", -1, 0},
                         {"uid", -1, -1},
                         {"dc", -1, -1},
                         {"", -1, -1}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.attribute);
    EXPECT_EQ(c.nds, NdsNamingType(c.attribute));
    EXPECT_EQ(c.held, HeldNamingType(c.attribute));
  }
}

}  // namespace
}  // namespace larkspur
