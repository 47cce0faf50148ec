#include "directory/server/ldap_filter.h"

#include <gtest/gtest.h>

namespace larkspur {
namespace {

TEST(LdapFilter, EveryValueIsEscapedAndOnlyTheTargetsStarStaysAWildcard) {
  struct Case {
    std::vector<ValueMatch> matches;
    const char* filter;
  };
  const Case kCases[] = {
      {{}, "(objectClass=*)"},
      // A comparison on CN also looks at the values of uid and dc, which name entries shown
      // by them.
      {{{"CN", "J*"}}, "(|(cn=J*)(uid=J*)(dc=J*))"},
      {{{"CN", "J*"}, {"OU", "J*"}}, "(|(cn=J*)(uid=J*)(dc=J*)(ou=J*))"},
      {{{"OU", "J*"}}, "(ou=J*)"},
      {{{"OU", "J*"}, {"O", "J*"}}, "(|(ou=J*)(o=J*))"},
      {{{"OU", "**a***"}}, "(ou=*a*)"},  // a run of stars is one wildcard
      {{{"OU", "*"}}, "(ou=*)"},
      // What would widen the search or end the filter is only ever a value.
      {{{"OU", "x)(objectClass=*"}}, "(ou=x\\29\\28objectClass=*)"},
      {{{"CN", "x)(objectClass=*"}},
       "(|(cn=x\\29\\28objectClass=*)(uid=x\\29\\28objectClass=*)(dc=x\\29\\28objectClass=*))"},
      // A character after a '\' of the pattern is the value's own: a star too.
      {{{"OU", "a\\\\b"}}, "(ou=a\\5cb)"},
      {{{"OU", "st\\**"}}, "(ou=st\\2a*)"},
      {{{"OU", "*\\*\\\\*"}}, "(ou=*\\2a\\5c*)"},
      {{{"OU", "\\x\\)"}}, "(ou=x\\29)"},
      {{{"OU", std::string("a\0b\n", 4)}}, "(ou=a\\00b\\0a)"},
      {{{"OU", "Jürgen*"}}, "(ou=Jürgen*)"},
      // An attribute that is no attribute name never reaches the filter, nor an empty pattern.
      {{{"cn=x)(uid", "a"}}, "(!(objectClass=*))"},
      {{{"CN", ""}, {"OU", "Sales"}}, "(|(!(objectClass=*))(ou=Sales))"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.filter);
    EXPECT_EQ(c.filter, SearchFilterText(c.matches));
  }
}

TEST(LdapFilter, NamingValueLookupsEscapeTheStarToo) {
  EXPECT_EQ("(|(cn=a\\2a)(ou=a\\2a)(o=a\\2a)(c=a\\2a)(l=a\\2a)(dc=a\\2a)(uid=a\\2a))",
            NamingValuesFilter("o=Acme", {"a*"}, false));
  EXPECT_EQ("(ACL=*#Full Name\\29)", ProtectedNameFilter("ACL", "Full Name)"));
}

TEST(LdapFilter, AJoinedNameIsLookedUpByEachOfItsValues) {
  // "a+b" with its plus escaped, then "c": the values as entries hold them.
  EXPECT_EQ("(|(cn=a+b)(ou=a+b)(o=a+b)(c=a+b)(l=a+b)(dc=a+b)(uid=a+b)"
            "(cn=c)(ou=c)(o=c)(c=c)(l=c)(dc=c)(uid=c))",
            NamingValuesFilter("o=Acme", {"a\\+b+c"}, false));
  EXPECT_EQ("(|(cn=a\\5cb)(ou=a\\5cb)(o=a\\5cb)(c=a\\5cb)(l=a\\5cb)(dc=a\\5cb)(uid=a\\5cb))",
            NamingValuesFilter("o=Acme", {"a\\\\b"}, false));
  // By entryDN too: a joined name's DN has a type for each value, which the name does not give.
  EXPECT_EQ(NamingValuesFilter("o=Acme", {"a\\+b+c"}, false),
            NamingValuesFilter("o=Acme", {"a\\+b+c"}, true));
}

TEST(LdapFilter, NamingValueLookupsByEntryDnNeedOnlyTheIndexesOfCnAndUid) {
  // Every term is one a server answers from an index it has from the start: the equality
  // indexes of cn and uid, and its index of names for entryDN. The name is escaped as a DN (the
  // comma, a leading '#') and then as a filter value (the star, the backslash, parentheses);
  // a country's name has two characters.
  EXPECT_EQ("(|(cn=a\\2a,b)(entryDN=ou=a\\2a\\5c2Cb,o=A\\28c\\29)(entryDN=o=a\\2a\\5c2Cb,o=A\\28c\\29)"
            "(entryDN=l=a\\2a\\5c2Cb,o=A\\28c\\29)"
            "(entryDN=dc=a\\2a\\5c2Cb,o=A\\28c\\29)(uid=a\\2a,b)"
            "(cn=#x)(entryDN=ou=\\5c23x,o=A\\28c\\29)(entryDN=o=\\5c23x,o=A\\28c\\29)"
            "(entryDN=c=\\5c23x,o=A\\28c\\29)(entryDN=l=\\5c23x,o=A\\28c\\29)"
            "(entryDN=dc=\\5c23x,o=A\\28c\\29)(uid=#x)"
            "(cn=UK)(entryDN=ou=UK,o=A\\28c\\29)(entryDN=o=UK,o=A\\28c\\29)"
            "(entryDN=c=UK,o=A\\28c\\29)(entryDN=l=UK,o=A\\28c\\29)(entryDN=dc=UK,o=A\\28c\\29)"
            "(uid=UK))",
            NamingValuesFilter("o=A(c)", {"a*,b", "#x", "UK"}, true));
}

}  // namespace
}  // namespace larkspur
