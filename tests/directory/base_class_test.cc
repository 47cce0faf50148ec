#include "directory/base_class.h"

#include <gtest/gtest.h>

#include "directory/schema.h"

namespace larkspur {
namespace {

TEST(BaseClassName, MapsLdapNamesAndKeepsOthers) {
  struct Case {
    const char* objectClass;
    const char* baseClass;
  };
  // Several LDAP classes share one result, as person and inetOrgPerson both give User;
  // ORGANIZATIONALPERSON shows that case is ignored.
  const Case kCases[] = {
      {"inetOrgPerson", "User"},
      {"ORGANIZATIONALPERSON", "User"},
      {"person", "User"},
      {"user", "User"},
      {"organizationalUnit", "Organizational Unit"},
      {"organization", "Organization"},
      {"country", "Country"},
      {"locality", "Locality"},
      {"groupOfNames", "Group"},
      {"groupOfUniqueNames", "Group"},
      {"top", "Top"},
      {"NCP Server", "NCP Server"},
      {"Directory Map", "Directory Map"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.objectClass);
    EXPECT_EQ(c.baseClass, BaseClassName(c.objectClass));
  }
}

TEST(KnownAttributes, KnowsTheBaseSchemaAndWhatIsAdded) {
  KnownAttributes known;
  for (const char* name : {"Full Name", "full name", "TELEPHONE NUMBER", "[entry rights]",
                           "[SMS Rights]", "ACL", "l"}) {
    EXPECT_TRUE(known.IsKnown(name)) << name;
  }
  EXPECT_FALSE(known.IsKnown("Shoe Size"));
  EXPECT_FALSE(known.IsKnown("Full  Name"));
  known.Add("Shoe Size");
  EXPECT_TRUE(known.IsKnown("SHOE SIZE"));
}

}  // namespace
}  // namespace larkspur
