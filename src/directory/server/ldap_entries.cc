/*
 * Turns entries of LDAP search results into LdapEntry values and keeps a bounded number of them in
 * memory. ReadLdapEntry fills one entry from a message; LdapEntryTable::Keep then files it under
 * the key EntryKey builds from its name and gives it an id. The id picks the slot by remainder, so
 * a newer id evicts the older one sharing its slot, and Find checks the id stored there.
 */
#include "directory/server/ldap_entries.h"

#include <ldap.h>

#include "directory/rules/base_class.h"
#include "directory/rules/dn_text.h"
#include "directory/rules/tree_compare.h"

namespace larkspur {
std::vector<std::string> ValuesOf(LDAP* ld, LDAPMessage* message, const char* attribute) {
  std::vector<std::string> texts;
  berval** values = ldap_get_values_len(ld, message, attribute);
  if (values == nullptr) return texts;
  for (int i = 0; values[i] != nullptr; ++i) {
    // Copied by length, so a value with zero bytes inside stays whole.
    texts.emplace_back(values[i]->bv_val, values[i]->bv_len);
  }
  ldap_value_free_len(values);
  return texts;
}

std::string DnOf(const DirName& name) {
  std::string text;
  if (!NameToDnText(name, &text)) text.clear();
  return text;
}

EntryAttributes::EntryAttributes(const std::string& aclAttribute)
    : names_{"objectClass", "structuralObjectClass", aclAttribute, "entryCSN"} {
  // These pointers lead into the strings of names_, which must stay unchanged as long as list_ is
  // in use.
  for (std::string& name : names_) list_.push_back(name.data());
  list_.push_back(nullptr);
}

bool ReadLdapEntry(LDAP* ld, LDAPMessage* message, const std::string& aclAttribute,
                   const std::string& aclClass, LdapEntry* entry, std::string* cause) {
  *entry = LdapEntry{};
  // The DN and then the attributes are read in one pass over the message, each value copied
  // once.
  BerElement* ber = nullptr;
  berval dnText{0, nullptr};
  if (ldap_get_dn_ber(ld, message, &ber, &dnText) != LDAP_SUCCESS || dnText.bv_val == nullptr) {
    // The 0 keeps the buffer, which still belongs to the message.
    if (ber != nullptr) ber_free(ber, 0);
    *cause = "an entry without a DN";
    return false;
  }
  entry->dn.assign(dnText.bv_val, dnText.bv_len);
  std::string fault;
  // A name that is not UTF-8 could be shown only with stand-ins, and found by none.
  if (!IsValidUtf8(entry->dn) || !DnTextToName(entry->dn, &entry->name, &fault)) {
    ber_free(ber, 0);
    *cause = entry->dn + ": " + (fault.empty() ? std::string("not UTF-8") : fault);
    return false;
  }
  std::vector<std::string> structural;
  std::vector<std::string> classes;
  std::vector<std::string> stamp;
  for (;;) {
    berval attribute{0, nullptr};
    BerVarray values = nullptr;
    // When no attribute is left, the call succeeds and leaves the name null.
    if (ldap_get_attribute_ber(ld, message, ber, &attribute, &values) != LDAP_SUCCESS ||
        attribute.bv_val == nullptr) {
      break;
    }
    const std::string_view name(attribute.bv_val, attribute.bv_len);
    // An attribute not asked for leaves texts null: its values are skipped, but their array is
    // still freed below.
    std::vector<std::string>* texts = EqualsNoCase(name, "objectClass")             ? &classes
                                      : EqualsNoCase(name, "structuralObjectClass") ? &structural
                                      : EqualsNoCase(name, aclAttribute)            ? &entry->acl
                                      : EqualsNoCase(name, "entryCSN")              ? &stamp
                                                                                    : nullptr;
    for (int i = 0; texts != nullptr && values != nullptr && values[i].bv_val != nullptr; ++i) {
      texts->emplace_back(values[i].bv_val, values[i].bv_len);
    }
    // Only the array was allocated; the value bytes lie in the message.
    ber_memfree(values);
  }
  ber_free(ber, 0);
  std::string_view baseClass = "Top";
  // Without a structural class, the first class other than top decides: top, person,
  // organizationalPerson gives person.
  if (!structural.empty()) {
    baseClass = structural.front();
  } else {
    for (const std::string& value : classes) {
      if (!EqualsNoCase(value, "top")) {
        baseClass = value;
        break;
      }
    }
  }
  entry->baseClass = BaseClassName(baseClass);
  for (const std::string& value : classes) {
    entry->hasAclClass = entry->hasAclClass || EqualsNoCase(value, aclClass);
  }
  if (!stamp.empty()) entry->changeStamp = stamp.front();
  entry->loaded = true;
  return true;
}

// Cn=Ann, o=Lab becomes cn=3:Ann followed by o=3:Lab, letters folded. The length before each value
// keeps a value that contains text like "o=" from passing for a further component.
std::string EntryKey(const DirName& name, std::size_t first) {
  // Written in one piece: the room is counted first (a value's length takes at most 20 digits).
  std::size_t size = 0;
  for (std::size_t i = first; i < name.size(); ++i) {
    // 22 is the 20 digits plus '=' and ':'.
    size += name[i].type.size() + name[i].value.size() + 22;
  }
  std::string key(size, '\0');
  char* out = key.data();
  for (std::size_t i = first; i < name.size(); ++i) {
    const NameComponent& c = name[i];
    for (char ch : c.type) *out++ = FoldLetter(ch);
    *out++ = '=';
    char digits[20];
    std::size_t n = 0;
    // Digits come out lowest first and are written back reversed; the n == 0 test makes an empty
    // value give "0".
    for (std::size_t length = c.value.size(); n == 0 || length != 0; length /= 10) {
      digits[n++] = static_cast<char>('0' + length % 10);
    }
    while (n != 0) *out++ = digits[--n];
    *out++ = ':';
    for (char ch : c.value) *out++ = FoldLetter(ch);
  }
  // Cuts the unused room: cn=3:Ann fills 8 of the 27 characters counted.
  key.resize(static_cast<std::size_t>(out - key.data()));
  return key;
}

EntryId LdapEntryTable::Keep(LdapEntry entry) {
  std::string key = EntryKey(entry.name);
  const auto found = byKey_.find(key);
  if (found != byKey_.end()) {
    // A known name keeps its id, so ids already handed out reach the newer entry.
    slots_[found->second % slots_.size()].entry = std::move(entry);
    return found->second;
  }
  EntryId id = nextId_++;
  // kRootEntry marks an empty slot and a failed lookup, so it is never given out as an id.
  if (id == kRootEntry) id = nextId_++;
  Slot& slot = slots_[id % slots_.size()];
  // Must come before slot.key is overwritten, or the old key would stay in byKey_ with an id that
  // Find no longer knows.
  if (slot.id != kRootEntry) byKey_.erase(slot.key);
  slot.id = id;
  slot.key = key;
  slot.entry = std::move(entry);
  byKey_.emplace(std::move(key), id);
  return id;
}

// With 4 slots, ids 2 and 6 share slot 2; once 6 is kept, asking for 2 returns null. The pointer
// leads into the slot, so a later Keep can put another entry behind it.
LdapEntry* LdapEntryTable::Find(EntryId id) {
  if (id == kRootEntry) return nullptr;
  Slot& slot = slots_[id % slots_.size()];
  return slot.id == id ? &slot.entry : nullptr;
}

EntryId LdapEntryTable::FindKey(const std::string& key) const {
  const auto found = byKey_.find(key);
  return found == byKey_.end() ? kRootEntry : found->second;
}

}  // namespace larkspur
