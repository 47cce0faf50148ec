/*
 * Checks how an ACL value such as 2#entry#[public]#Full Name is split into privileges, scope,
 * subject and attribute, and how it is put together again. Values that parse also go through the
 * split that skips the checks and through FormatAclValueText, and the results must agree.
 * Malformed values must be refused with a fault text. The last test holds the subject parser
 * against DnTextToName while reusing a name that already has content.
 */
#include "directory/rules/acl_value_text.h"

#include <gtest/gtest.h>

#include "directory/rules/dn_text.h"
#include "directory/rules/tree_compare.h"
#include "support/tree_fixture.h"

namespace larkspur {
namespace {

TEST(AclValueText, SplitsPrivilegesScopeSubjectAndAttribute) {
  struct Case {
    const char* text;
    std::uint32_t privileges;
    bool subtree;
    const char* subject;  // typed name, or the canonical bracketed name
    const char* attr;
  };
  // A subject may itself hold a '#': in 0#Entry#cn=a#b,o=Acme#Title the attribute starts after the
  // last one, and the subject is all that lies between the second and the last. 4294967295 is the
  // largest number 32 bits can hold. The scope word may be in another case, and [public] comes
  // back as [Public].
  const Case kCases[] = {
      {"31#subtree#cn=Admin,o=Acme#[Entry Rights]", 31, true, "cn=Admin.o=Acme", "[Entry Rights]"},
      {"2#entry#[public]#Full Name", 2, false, "[Public]", "Full Name"},
      {"4294967295#SUBTREE#[Inheritance Mask]#[sms rights]", 4294967295u, true,
       "[Inheritance Mask]", "[sms rights]"},
      {"0#Entry#cn=a#b,o=Acme#Title", 0, false, "cn=a#b.o=Acme", "Title"},
      {"1#entry#cn=Gone,ou=Old,o=Acme#pager NUMBER", 1, false, "cn=Gone.ou=Old.o=Acme",
       "pager NUMBER"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    AclValueText value;
    DirName subject;
    std::string fault;
    ASSERT_TRUE(ParseAclValueText(c.text, &value, &subject, &fault)) << fault;
    EXPECT_EQ(c.privileges, value.privileges);
    EXPECT_EQ(c.subtree, value.subtree);
    // A bracketed subject fills specialSubject and a DN fills the parsed name, so an empty
    // specialSubject tells which one to compare.
    EXPECT_EQ(c.subject, value.specialSubject.empty() ? testing::Text(subject)
                                                      : std::string(value.specialSubject));
    EXPECT_EQ(c.attr, value.protectedAttrName);
    // A value already checked splits without the checks into the same parts.
    AclValueText split;
    SplitCheckedAclValue(c.text, &split);
    EXPECT_EQ(value.privileges, split.privileges);
    EXPECT_EQ(value.subtree, split.subtree);
    EXPECT_EQ(value.subject, split.subject);
    EXPECT_EQ(value.specialSubject, split.specialSubject);
    EXPECT_EQ(value.protectedAttrName, split.protectedAttrName);
    const std::string again =
        FormatAclValueText(value.privileges, value.subtree, value.subject, value.protectedAttrName);
    AclValueText reparsed;
    ASSERT_TRUE(ParseAclValueText(again, &reparsed, &subject, &fault)) << again;
    EXPECT_EQ(value.subject, reparsed.subject);
  }
  EXPECT_EQ("7#subtree#[Public]#Title", FormatAclValueText(7, true, "[Public]", "Title"));
}

TEST(AclValueText, RefusesMalformedValues) {
  // The first rows lack parts; the next have privileges that are not digits alone, then come an
  // unknown scope, bad subjects and bad attributes. The byte FF never occurs in UTF-8, so the last
  // subject is refused too.
  const char* const kTexts[] = {
      "",
      "31",
      "31#subtree",
      "31#subtree#[Public]",
      "#subtree#[Public]#CN",
      "-1#subtree#[Public]#CN",
      "+1#subtree#[Public]#CN",
      "1 #subtree#[Public]#CN",
      "1#all#[Public]#CN",
      "1#subtree##CN",
      "1#subtree#[Anybody]#CN",
      "1#subtree#Bob#CN",
      "1#subtree#[Public]#",
      "1#subtree#[Public]#[Foo]",
      "1#subtree#[Public]#Full\tName",
      "1#subtree#cn=\xFF,o=A#CN",
  };
  for (const char* text : kTexts) {
    SCOPED_TRACE(text);
    AclValueText value;
    DirName subject;
    std::string fault;
    EXPECT_FALSE(ParseAclValueText(text, &value, &subject, &fault));
    EXPECT_FALSE(fault.empty());
  }
}

TEST(AclValueText, ASubjectParsedIntoTheRoomOfAnotherIsReadAsTheDnParserReadsIt) {
  const char* const kSubjects[] = {
      "cn=Bob,ou=Sales,o=Acme",     "CN=Bob, OU=Sales,  O=Acme", "cn=Bob Smith,o=Acme",
      "cn=Bo,o=A",                  "uid=jdoe,dc=example,dc=com", "cn=a\\,b,o=Acme",
      "cn=\"Q\",o=Acme",          "cn=J\xc3\xbcrgen,o=Acme",     "cn= lead,o=Acme",
      "cn=a+sn=b,o=Acme",           "cn=#4142,o=Acme",            "cn=x,,o=Acme",
      "cn=\xff,o=Acme",            "",                           "cn=x,o=Acme,",
  };
  // The room holds names of other shapes first: longer, shorter, and with more components.
  const char* const kRooms[] = {"cn=Somebody Else Entirely,ou=Far,ou=Away,o=Elsewhere", "c=x",
                                "cn=Bob,ou=Sales,o=Acme"};
  for (const char* subject : kSubjects) {
    SCOPED_TRACE(subject);
    DirName expected;
    std::string dnFault;
    // The expected result comes from the DN parser with a fresh name; text that is not UTF-8
    // counts as refused before that parser sees it.
    const bool valid = IsValidUtf8(subject) && DnTextToName(subject, &expected, &dnFault);
    std::string fault;
    // A null name asks for the check alone and must give the same verdict.
    EXPECT_EQ(valid, ParseAclSubject(subject, nullptr, &fault));
    for (const char* room : kRooms) {
      DirName name;
      ASSERT_TRUE(ParseAclSubject(room, &name, &fault));
      EXPECT_EQ(valid, ParseAclSubject(subject, &name, &fault));
      if (!valid) continue;
      // A room of four components that then takes cn=Bo,o=A must end with two; any left over from
      // the longer name would show here.
      ASSERT_EQ(expected.size(), name.size()) << room;
      for (std::size_t i = 0; i < name.size(); ++i) {
        EXPECT_EQ(expected[i].type, name[i].type) << room;
        EXPECT_EQ(expected[i].value, name[i].value) << room;
      }
    }
  }
}

}  // namespace
}  // namespace larkspur
