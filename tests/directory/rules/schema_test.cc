/*
 * Checks which attribute names the schema rules know and how LDAP attribute names turn into NDS
 * ones. KnownAttributes starts with the base schema and can be added to, NdsAttributeName maps a
 * name or returns it as given, and the last loop ties the two together by asking the first about
 * the results of the second.
 */
#include "directory/rules/schema.h"

#include <gtest/gtest.h>

namespace larkspur {
namespace {

TEST(KnownAttributes, KnowsTheBaseSchemaAndWhatIsAdded) {
  KnownAttributes known;
  for (const char* name : {"Full Name", "full name", "TELEPHONE NUMBER", "[entry rights]",
                           "[SMS Rights]", "ACL", "l"}) {
    EXPECT_TRUE(known.IsKnown(name)) << name;
  }
  EXPECT_FALSE(known.IsKnown("Shoe Size"));
  // Case is folded when a name is looked for, but spacing is not: two spaces make another name.
  EXPECT_FALSE(known.IsKnown("Full  Name"));
  // Unknown before Add and known after it, in another case too, so added names are matched like
  // the base ones.
  known.Add("Shoe Size");
  EXPECT_TRUE(known.IsKnown("SHOE SIZE"));
}

TEST(NdsAttributeName, GivesTheNdsNameOfEachLdapNameOfTheBaseSchema) {
  struct Case {
    const char* name;
    const char* nds;
  };
  // "mai" begins "mail" but comes back unchanged: a name has to match in full.
  const Case kCases[] = {
      {"telephoneNumber", "Telephone Number"}, {"TELEPHONENUMBER", "Telephone Number"},
      {"fullName", "Full Name"},               {"sn", "Surname"},
      {"givenName", "Given Name"},             {"postalAddress", "Postal Address"},
      {"description", "Description"},          {"title", "Title"},
      {"loginScript", "Login Script"},         {"member", "Member"},
      {"groupMembership", "Group Membership"}, {"homeDirectory", "Home Directory"},
      {"mail", "Email Address"},               {"objectClass", "Object Class"},
      {"cn", "CN"},                            {"commonName", "CN"},
      {"ou", "OU"},                            {"o", "O"},
      {"c", "C"},                              {"l", "L"},
      // NDS names and names the table does not know stay as given.
      {"Telephone Number", "Telephone Number"}, {"Shoe Size", "Shoe Size"},
      {"[Entry Rights]", "[Entry Rights]"},     {"mai", "mai"},
      {"", ""},
  };
  KnownAttributes known;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.nds, NdsAttributeName(c.name));
  }
  // Every NDS name the table gives is one the base schema knows.
  for (const char* ldap : {"fullName", "sn", "givenName", "telephoneNumber", "postalAddress",
                           "description", "title", "loginScript", "member", "groupMembership",
                           "homeDirectory", "mail", "objectClass", "cn", "ou", "o", "c", "l"}) {
    EXPECT_TRUE(known.IsKnown(NdsAttributeName(ldap))) << ldap;
  }
}

}  // namespace
}  // namespace larkspur
