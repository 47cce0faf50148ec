#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "directory/rules/tree_store.h"

typedef struct ldap LDAP;
typedef struct ldapmsg LDAPMessage;

namespace larkspur {

/// One entry of a directory server as the client last read it.
struct LdapEntry {
  std::string dn;                // as the server spells it
  DirName name;                  // the same, as a directory name
  std::string baseClass;         // as NDS names it
  std::vector<std::string> acl;  // the ACL values' texts, as the server holds them
  bool hasAclClass = false;      // the entry has the auxiliary class that allows ACL values
  std::string changeStamp;       // entryCSN, or empty when the server keeps none
  bool loaded = false;           // acl, hasAclClass and changeStamp are as last read
  bool container = false;        // a name above a naming context: no entry of the server's
  bool badValueSaid = false;     // the line on an ACL value that does not parse is out
};

/// The attributes a read of an entry asks for, the ACL attribute's name given; null-terminated.
class EntryAttributes {
 public:
  explicit EntryAttributes(const std::string& aclAttribute);
  char** List() { return list_.data(); }

 private:
  std::vector<std::string> names_;
  std::vector<char*> list_;
};

/// Returns the values of one attribute of a search result's entry, as texts (none when it has
/// none).
std::vector<std::string> ValuesOf(LDAP* ld, LDAPMessage* message, const char* attribute);

/// Returns the DN of a fully typed name, every value escaped (RFC 4514); empty for a bad name.
std::string DnOf(const DirName& name);

/// Reads one entry of a search result. Returns false with the cause when its DN is no name the
/// client can carry (a multi-valued RDN, a value in hexadecimal).
bool ReadLdapEntry(LDAP* ld, LDAPMessage* message, const std::string& aclAttribute,
                   const std::string& aclClass, LdapEntry* entry, std::string* cause);

/// Returns a key that is the same for names SameName holds equal when both are fully typed; with
/// first, the key of the name's components from that one up (its parent's, for 1).
std::string EntryKey(const DirName& name, std::size_t first = 0);

/// The entries used lately, each with an id; older ones are forgotten (a bounded number kept).
class LdapEntryTable {
 public:
  explicit LdapEntryTable(std::size_t capacity) : slots_(capacity) {}
  /// Keeps an entry (replacing what was kept under its name) and returns its id.
  EntryId Keep(LdapEntry entry);
  /// Returns the entry of an id, or null when it is forgotten or was never one.
  LdapEntry* Find(EntryId id);
  /// Returns the id of the entry kept under a key, or kRootEntry when none is.
  EntryId FindKey(const std::string& key) const;

 private:
  struct Slot {
    EntryId id = kRootEntry;
    std::string key;
    LdapEntry entry;
  };
  std::vector<Slot> slots_;
  std::unordered_map<std::string, EntryId> byKey_;
  EntryId nextId_ = 0;
};

}  // namespace larkspur
