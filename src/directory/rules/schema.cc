#include "directory/rules/schema.h"

#include "directory/rules/tree_compare.h"

#include <array>

namespace larkspur {
namespace {

constexpr std::array<std::string_view, 22> kBaseSchema = {"Full Name",
                                                          "Surname",
                                                          "Given Name",
                                                          "Telephone Number",
                                                          "Postal Address",
                                                          "Description",
                                                          "Title",
                                                          "Login Script",
                                                          "Member",
                                                          "Group Membership",
                                                          "Home Directory",
                                                          "Email Address",
                                                          "Object Class",
                                                          "ACL",
                                                          "CN",
                                                          "OU",
                                                          "O",
                                                          "C",
                                                          "L",
                                                          "[Entry Rights]",
                                                          "[All Attributes Rights]",
                                                          "[SMS Rights]"};

struct LdapName {
  std::string_view ldap;
  std::string_view nds;
};

// The LDAP names of the base schema's attributes. Those that differ from the NDS name only in
// the case of their letters (description, title, member, cn, ...) are here too, so that the
// NDS spelling is what is stored.
constexpr std::array<LdapName, 24> kLdapNames = {{{"fullName", "Full Name"},
                                                  {"sn", "Surname"},
                                                  {"surname", "Surname"},
                                                  {"givenName", "Given Name"},
                                                  {"telephoneNumber", "Telephone Number"},
                                                  {"postalAddress", "Postal Address"},
                                                  {"description", "Description"},
                                                  {"title", "Title"},
                                                  {"loginScript", "Login Script"},
                                                  {"member", "Member"},
                                                  {"groupMembership", "Group Membership"},
                                                  {"homeDirectory", "Home Directory"},
                                                  {"mail", "Email Address"},
                                                  {"objectClass", "Object Class"},
                                                  {"cn", "CN"},
                                                  {"commonName", "CN"},
                                                  {"ou", "OU"},
                                                  {"organizationalUnitName", "OU"},
                                                  {"o", "O"},
                                                  {"organizationName", "O"},
                                                  {"c", "C"},
                                                  {"countryName", "C"},
                                                  {"l", "L"},
                                                  {"localityName", "L"}}};

std::string Folded(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) c = FoldLetter(c);
  return folded;
}

}  // namespace

KnownAttributes::KnownAttributes() {
  for (std::string_view name : kBaseSchema) folded_.insert(Folded(name));
}

bool KnownAttributes::IsKnown(std::string_view name) const {
  return folded_.count(Folded(name)) != 0;
}

void KnownAttributes::Add(std::string_view name) {
  if (!IsKnown(name)) folded_.insert(Folded(name));
}

std::string_view NdsAttributeName(std::string_view name) {
  for (const LdapName& entry : kLdapNames) {
    if (EqualsNoCase(entry.ldap, name)) return entry.nds;
  }
  return name;
}

}  // namespace larkspur
