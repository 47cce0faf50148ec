#pragma once

#include <memory>
#include <string>
#include <vector>

#include "directory/file/ldif_store.h"
#include "directory/rules/tree_store.h"
#include "support/run_larkspur.h"

namespace larkspur::testing {

/// The tree of the store tests: typed and typeless names, two children of one name, a base64
/// dn, another value of a naming attribute, ACL values of several kinds.
inline constexpr char kStoreTree[] =
    "version: 1\n"
    "\n"
    "dn: o=Acme\n"
    "objectClass: Organization\n"
    "o: Acme\n"
    "ACL: 31#subtree#cn=Admin,o=Acme#[Entry Rights]\n"
    "\n"
    "dn: cn=Admin,o=Acme\n"
    "objectClass: User\n"
    "cn: Admin\n"
    "\n"
    "dn: ou=Sales,o=Acme\n"
    "objectClass: organizationalUnit\n"
    "ou: Sales\n"
    "\n"
    "dn: cn=Bob,ou=Sales,o=Acme\n"
    "objectClass: top\n"
    "objectClass: inetOrgPerson\n"
    "cn: Bob\n"
    "cn: Robert\n"
    "ACL: 2#entry#cn=Bob,ou=Sales,o=Acme#Full Name\n"
    "ACL: 6#subtree#[Public]#Login Script\n"
    "\n"
    "dn: cn=Sales,o=Acme\n"
    "objectClass: groupOfNames\n"
    "cn: Sales\n"
    "\n"
    "dn: ou=Field Sales,o=Acme\n"
    "objectClass: Organizational Unit\n"
    "ou: Field Sales\n"
    "\n"
    "dn:: Y249SsO8cmdlbixvdT1GaWVsZCBTYWxlcyxvPUFjbWU=\n"
    "objectClass: User\n"
    "\n"
    "dn: cn=Jim,ou=Field Sales,o=Acme\n"
    "objectClass: User\n"
    "commonName: James\n"
    "ACL: 1#subtree#cn=Bob,ou=Sales,o=Acme#[SMS Rights]\n"
    "\n"
    "dn: o=Other\n"
    "objectClass: organization\n"
    "ACL: 4#entry#[Public]#pager number\n";

/// A tree file written into a scratch folder, and the store opened on it.
class TreeFixture {
 public:
  /// Writes text as the tree file "tree.ldif".
  explicit TreeFixture(const std::string& text) { dir_.Write("tree.ldif", text); }
  /// Returns the tree file's path.
  std::string Path() const { return dir_.File("tree.ldif"); }
  /// Returns the tree file's text.
  std::string Text() const { return dir_.Read("tree.ldif"); }
  /// Opens the store on the tree; null with error filled on failure.
  std::unique_ptr<TreeStore> Open(std::string* error = nullptr) const {
    std::string ignored;
    return OpenLdifStore(Path(), error != nullptr ? error : &ignored);
  }
  const ScratchDir& Dir() const { return dir_; }

 private:
  ScratchDir dir_;
};

// Helpers for the store tests: names written as "cn=Bob.ou=Sales.o=Acme" or "Bob.Sales.Acme".

inline DirName Name(const std::string& text) {
  DirName name;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t dot = text.find('.', start);
    if (dot == std::string::npos) dot = text.size();
    const std::string part = text.substr(start, dot - start);
    const std::size_t eq = part.find('=');
    if (eq == std::string::npos) {
      name.push_back(NameComponent{"", part});
    } else {
      name.push_back(NameComponent{part.substr(0, eq), part.substr(eq + 1)});
    }
    start = dot + 1;
  }
  return name;
}

inline std::string Text(const DirName& name) {
  std::string text;
  for (const NameComponent& c : name) {
    if (!text.empty()) text += '.';
    if (!c.type.empty()) text += c.type + "=";
    text += c.value;
  }
  return text;
}

inline AclChange Change(AclChange::Kind kind, const std::string& attr, const std::string& subject,
                        std::uint32_t privileges) {
  AclChange change;
  change.kind = kind;
  change.value.protectedAttrName = attr;
  change.value.privileges = privileges;
  if (!subject.empty() && subject.front() == '[') {
    change.value.specialSubject = subject;
  } else {
    change.value.subject = Name(subject);
  }
  return change;
}

/// Returns the full name of an entry, or an empty name when the store gives a code.
inline DirName NameOf(TreeStore* store, EntryId id) {
  DirName name;
  store->NameOf(id, &name);
  return name;
}

/// Returns the base class of an entry, or the code the store gave.
inline std::string BaseClassOf(TreeStore* store, EntryId id) {
  std::string baseClass;
  const NWDSCCODE ccode = store->BaseClassOf(id, &baseClass);
  return ccode == 0 ? baseClass : "code " + std::to_string(ccode);
}

/// Returns every result of a search, or sets *ccode to the first code the store gave.
inline std::vector<FoundEntry> SearchAll(TreeStore* store, EntryId base, SearchScope scope,
                                         const std::vector<ValueMatch>& matches,
                                         NWDSCCODE* ccode) {
  std::vector<FoundEntry> found;
  std::unique_ptr<SearchCursor> cursor;
  *ccode = store->Search(base, scope, matches, &cursor);
  bool done = false;
  while (*ccode == 0 && !done) {
    FoundEntry entry;
    *ccode = cursor->Next(&entry, &done);
    if (*ccode == 0 && !done) found.push_back(std::move(entry));
  }
  return found;
}

inline std::string AclLines(TreeStore* store, const std::string& name) {
  EntryId id = 0;
  NWDSCCODE ccode = store->LookUp(Name(name), &id);
  if (ccode != 0) return "lookup " + std::to_string(ccode);
  std::vector<StoredAclValue> values;
  ccode = store->ReadAcl(id, &values);
  if (ccode != 0) return std::to_string(ccode);
  std::string lines;
  for (const StoredAclValue& v : values) {
    lines += std::to_string(v.privileges) + " " +
             (v.specialSubject.empty() ? Text(v.subject) : v.specialSubject) + " " +
             v.protectedAttrName + "\n";
  }
  return lines;
}

}  // namespace larkspur::testing
