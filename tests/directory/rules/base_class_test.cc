/*
 * Checks that BaseClassName turns LDAP object class names into directory base class names, and
 * returns a name it has no mapping for unchanged.
 */
#include "directory/rules/base_class.h"

#include <gtest/gtest.h>

namespace larkspur {
namespace {

TEST(BaseClassName, MapsLdapNamesAndKeepsOthers) {
  struct Case {
    const char* objectClass;
    const char* baseClass;
  };
  // Several classes may share one base class: inetOrgPerson, person and user all give User.
  // ORGANIZATIONALPERSON shows that case does not matter.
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

}  // namespace
}  // namespace larkspur
