#include "directory/dn_text.h"

#include <gtest/gtest.h>

namespace larkspur {
namespace {

TEST(DnText, EveryValueSurvivesTheRoundTrip) {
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
      {"uid=bob,o=Acme", "unknown naming type"},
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
    EXPECT_TRUE(name.empty());
    EXPECT_FALSE(DnTextToName(c.text, nullptr, &fault));
  }
  std::string text;
  EXPECT_FALSE(NameToDnText(DirName{{"", "Bob"}, {"o", "Acme"}}, &text));
  DirName name;
  std::string fault;
  EXPECT_TRUE(DnTextToName("CN=Bob,l=Town,C=US", &name, &fault));
  EXPECT_TRUE(IsNamingType("ou") && IsNamingType("L") && !IsNamingType("uid") && !IsNamingType(""));
  EXPECT_TRUE(HoldsNamingType("cn", "CN") && HoldsNamingType("commonName", "cn"));
  EXPECT_TRUE(HoldsNamingType("organizationalUnitName", "OU"));
  EXPECT_FALSE(HoldsNamingType("commonName", "OU") || HoldsNamingType("sn", "CN"));
}

}  // namespace
}  // namespace larkspur
