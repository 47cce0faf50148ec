#include "engine/comma_names.h"

#include <gtest/gtest.h>

#include <string>

namespace larkspur {
namespace {

TEST(CommaNames, TellsTheCommaFormAndWritesItWithDots) {
  struct Case {
    const char* component;
    bool commaForm;
    const char* dotted;  // for a component in the comma form
  };
  const Case kCases[] = {
      {"uid=jdoe,ou=People,dc=example,dc=com", true, "uid=jdoe.ou=People.dc=example.dc=com"},
      // As the client writes such a component back: each '=' after the first escaped.
      {"ou=People,dc\\=example,dc\\=com", true, "ou=People.dc=example.dc=com"},
      {"ou=People, dc=example", true, "ou=People.dc=example"},
      {"cn=Smith\\, John,o=Acme", true, "cn=Smith, John.o=Acme"},
      {"cn=J. Doe,o=Acme", true, "cn=J\\. Doe.o=Acme"},
      {"cn=a\\=b,o=c", true, "cn=a\\=b.o=c"},
      {"Smith, John", false, ""},
      {"cn=Smith, John", false, ""},
      {"People,dc=example", false, ""},
      {"cn=x\\,o=y", false, ""},
      {"jdoe", false, ""},
      {"", false, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.component);
    EXPECT_EQ(c.commaForm, IsCommaForm(c.component));
    if (c.commaForm) {
      EXPECT_EQ(c.dotted, DottedForm(c.component));
    }
  }
}

}  // namespace
}  // namespace larkspur
