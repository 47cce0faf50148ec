#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "directory/rules/tree_store.h"

namespace larkspur {

/// Escapes an assertion value for an LDAP filter (RFC 4515); with keepWildcards the value is a
/// pattern (see ValueMatch): its '*' stays the wildcard (a run of them one), a character after a
/// '\\' is the value's own, and every special character of the value is escaped.
std::string EscapeFilterValue(std::string_view value, bool keepWildcards);

/// Returns the LDAP filter of a search's comparisons: "(|(cn=J*)(uid=J*)(dc=J*)(ou=J*))" (a
/// comparison on CN also looks at uid and dc, whose values name entries shown by them),
/// "(objectClass=*)" when there are none.
std::string SearchFilterText(const std::vector<ValueMatch>& matches);

/// Returns a filter for the children of parentDn whose naming value may equal any of values,
/// whatever their naming attribute. With byEntryDn the names a child of another naming attribute
/// than cn or uid would have are asked for by entryDN, which a server answers from its index of
/// names, so that the filter needs no index but the equality ones of cn and uid that a server has
/// from the start; else by their naming values, which each need an equality index.
std::string NamingValuesFilter(const std::string& parentDn, const std::vector<std::string>& values,
                               bool byEntryDn);

/// Returns a filter for the entries that a search's filter does not bring but that hold a value
/// of a naming attribute, which a typeless name looked up among their siblings could reach.
std::string UnlistedNamesFilter(const std::string& searchFilter);

/// Returns a filter for the entries holding an ACL value whose protected attribute is name.
std::string ProtectedNameFilter(const std::string& aclAttribute, std::string_view name);

}  // namespace larkspur
