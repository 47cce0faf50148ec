#include "directory/rules/rdn_values.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "directory/rules/dn_text.h"
#include "directory/rules/nds_name.h"
#include "directory/rules/tree_compare.h"

namespace larkspur {
namespace {

TEST(RdnValues, TypesMatchPartByPartWhereBothAreGiven) {
  struct Case {
    const char* a;
    const char* b;
    bool match;
  };
  const Case kCases[] = {
      {"", "cn+uid", true},        {"CN", "cn", true},          {"cn", "ou", false},
      {"CN+UID", "cn+uid", true},  {"CN+", "cn+uid", true},     {"+UID", "cn+uid", true},
      {"+", "cn+uid", true},       {"CN", "cn+uid", false},     {"cn+uid", "uid+cn", false},
      {"cn+uid+sn", "cn+uid", false}, {"cn+uid", "cn+uid+sn", false}, {"+OU", "cn+uid", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.a) + " | " + c.b);
    EXPECT_EQ(c.match, TypesMatch(c.a, c.b));
    EXPECT_EQ(c.match, TypesMatch(c.b, c.a));
  }
}

TEST(RdnValues, ATypeNamesEveryValueWithAPartForEach) {
  struct Case {
    const char* type;
    const char* value;
    bool every;
  };
  const Case kCases[] = {
      {"cn", "Bob", true},         {"cn", "a\\+b", true},    {"cn+uid", "a+b", true},
      {"cn", "a+b", false},        {"cn+", "a+b", false},     {"+uid", "a+b", false},
      {"cn+uid", "a\\+b", false}, {"", "a", false},         {"cn++uid", "a+b+c", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.type) + "=" + c.value);
    EXPECT_EQ(c.every, NamesEveryValue(c.type, c.value));
  }
}

TEST(RdnValues, AMultiValuedRdnIsOneComponentReadAndWrittenInTheDnsOrder) {
  struct Case {
    const char* dn;
    const char* type;
    const char* value;
    const char* typeless;  // as the client writes the name
    const char* typed;
  };
  const Case kCases[] = {
      {"cn=Barbara Jensen+uid=bjensen,o=Acme", "cn+uid", "Barbara Jensen+bjensen",
       "Barbara Jensen+bjensen.Acme", "CN=Barbara Jensen+uid=bjensen.O=Acme"},
      {"uid=bjensen+cn=Barbara Jensen,o=Acme", "uid+cn", "bjensen+Barbara Jensen",
       "bjensen+Barbara Jensen.Acme", "uid=bjensen+CN=Barbara Jensen.O=Acme"},
      // A plus, a backslash and a dot inside a value.
      {"cn=a\\+b+sn=c\\\\d.e,o=Acme", "cn+sn", "a\\+b+c\\\\d.e", "a\\+b+c\\\\d\\.e.Acme",
       "CN=a\\+b+sn=c\\\\d\\.e.O=Acme"},
      {"cn=a\\+b,o=Acme", "cn", "a\\+b", "a\\+b.Acme", "CN=a\\+b.O=Acme"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.dn);
    DirName name;
    std::string fault;
    ASSERT_TRUE(DnTextToName(c.dn, &name, &fault)) << fault;
    ASSERT_EQ(2u, name.size());
    EXPECT_EQ(c.type, name[0].type);
    EXPECT_EQ(c.value, name[0].value);
    // Written back as a DN, it reads as the same name (libldap writes a special character's
    // escape in hexadecimal).
    std::string dn;
    ASSERT_TRUE(NameToDnText(name, &dn));
    DirName back;
    ASSERT_TRUE(DnTextToName(dn, &back, &fault)) << fault;
    EXPECT_EQ(name, back) << dn;
    EXPECT_EQ(c.typeless, RelativeNdsName(name, NdsContext{}, true));
    EXPECT_EQ(c.typed, RelativeNdsName(name, NdsContext{}, false));
    // What the client writes reads back as the same name, typed or not.
    for (const char* written : {c.typeless, c.typed}) {
      NdsName parsed;
      ASSERT_EQ(SUCCESSFUL, ParseNdsName(written, &parsed));
      DirName full;
      std::string special;
      ASSERT_EQ(SUCCESSFUL, ResolveNdsName(parsed, NdsContext{}, &full, &special));
      EXPECT_TRUE(SameName(name, full)) << written;
    }
  }
}

TEST(RdnValues, ANameTooLongOnceJoinedIsRefused) {
  // Typed and joined, the name is the types, the values, '=', '+' and the dots between.
  const std::string kTail = ",o=Acme";
  const auto dnOf = [&](std::size_t valueLength) {
    return "cn=" + std::string(valueLength, 'x') + "+uid=y" + kTail;
  };
  // "CN=" + value + "+uid=y" + ".O=Acme" is the value's length and 16.
  DirName name;
  std::string fault;
  EXPECT_TRUE(DnTextToName(dnOf(256 - 16), &name, &fault)) << fault;
  EXPECT_FALSE(DnTextToName(dnOf(256 - 15), &name, &fault));
  EXPECT_NE(std::string::npos, fault.find("longer than 256 characters")) << fault;
  // A check alone, with no name to give, decides the same.
  EXPECT_TRUE(DnTextToName(dnOf(256 - 16), nullptr, &fault)) << fault;
  EXPECT_FALSE(DnTextToName(dnOf(256 - 15), nullptr, &fault));
  // A single value is as long as it is: the client reports it where it shows the name.
  EXPECT_TRUE(DnTextToName("cn=" + std::string(300, 'x') + kTail, &name, &fault)) << fault;
}

TEST(RdnValues, ASearchMatchesAMultiValuedRdnByAnyOfItsValues) {
  struct Case {
    const char* attribute;
    const char* pattern;
    bool match;
  };
  const Case kCases[] = {
      {"CN", "Barb*", true}, {"CN", "bj*", true},  {"CN", "*Jensen+bj*", false},
      {"OU", "Barb*", false}, {"uid", "bj*", true}, {"uid", "Barb*", false},
      {"CN", "x*", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.attribute) + "=" + c.pattern);
    EXPECT_EQ(c.match, NamingValueMatches("cn+uid", "Barbara Jensen+bjensen",
                                          NdsNamingType(c.attribute),
                                          ValueMatch{c.attribute, c.pattern}));
  }
}

}  // namespace
}  // namespace larkspur
