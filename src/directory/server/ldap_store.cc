#include "directory/server/ldap_store.h"

#include <ldap.h>

#include <array>
#include <optional>
#include <unordered_set>
#include <utility>

#include "directory/rules/acl_value_text.h"
#include "directory/rules/dn_text.h"
#include "directory/rules/tree_compare.h"
#include "directory/server/ldap_filter.h"
#include "pc/display.h"

namespace larkspur {
namespace {

// How many entries, resolved names and trustees the store remembers: far more than one page of
// a search, so that the lookups right after a page find its entries, and few enough that the
// memory does not grow with the directory.
constexpr std::size_t kKeptEntries = 4096;
constexpr std::size_t kKeptNames = 16384;
// How often a modification is checked again when others changed the entry in between.
constexpr int kModifyAttempts = 8;
// Naming values asked for in one request when a search page's names are learned.
constexpr std::size_t kValuesPerRequest = 64;
constexpr int kOperationSeconds = 30;
// The auxiliary class of the project's schema that allows ACL values on any entry.
constexpr const char* kAclClass = "larkspurAclHolder";
constexpr const char* kPagedResults = "1.2.840.113556.1.4.319";
constexpr const char* kAssertion = "1.3.6.1.1.12";

// The names a schema definition gives: NAME 'a' or NAME ( 'a' 'b' ).
std::vector<std::string> SchemaNames(std::string_view definition) {
  std::vector<std::string> names;
  std::size_t at = definition.find(" NAME ");
  if (at == std::string_view::npos) return names;
  at += 6;
  while (at < definition.size() && definition[at] == ' ') ++at;
  const bool list = at < definition.size() && definition[at] == '(';
  const std::size_t end = list ? definition.find(')', at) : definition.find('\'', at + 1) + 1;
  const std::string_view part = definition.substr(at, end == std::string_view::npos ? 0 : end - at);
  for (std::size_t open = part.find('\''); open != std::string_view::npos;) {
    const std::size_t close = part.find('\'', open + 1);
    if (close == std::string_view::npos) break;
    names.emplace_back(part.substr(open + 1, close - open - 1));
    open = part.find('\'', close + 1);
  }
  return names;
}

bool DefinesName(const std::vector<std::string>& definitions, std::string_view name) {
  for (const std::string& definition : definitions) {
    for (const std::string& given : SchemaNames(definition)) {
      if (EqualsNoCase(given, name)) return true;
    }
  }
  return false;
}

// True when a component names child's own component (typed: the type must match too).
bool Matches(const NameComponent& wanted, const NameComponent& child) {
  return (wanted.type.empty() || EqualsNoCase(wanted.type, child.type)) &&
         EqualsNoCase(wanted.value, child.value);
}

// True when the tail of name is suffix.
bool EndsWith(const DirName& name, const DirName& suffix) {
  if (suffix.size() > name.size()) return false;
  const DirName tail(name.end() - static_cast<std::ptrdiff_t>(suffix.size()), name.end());
  return SameName(tail, suffix);
}

// The key under which the children of parent that a typeless value reaches are kept.
std::string ChildrenKey(const DirName& parent, std::string_view value) {
  std::string key = EntryKey(parent) + '\n';
  for (char c : value) key += FoldLetter(c);
  return key;
}

}  // namespace

LdapStore::LdapStore(LdapSettings settings)
    : connection_(std::move(settings)),
      attributes_(connection_.Settings().aclAttribute),
      entries_(kKeptEntries) {}

bool LdapStore::Open(std::string* cause) {
  return connection_.Connect(cause) && ReadRootDse(cause);
}

bool LdapStore::ReadRootDse(std::string* cause) {
  char namingContexts[] = "namingContexts";
  char supportedControl[] = "supportedControl";
  char subschemaSubentry[] = "subschemaSubentry";
  char* attributes[] = {namingContexts, supportedControl, subschemaSubentry, nullptr};
  LDAPMessage* result = nullptr;
  const int rc =
      SearchServer("", LDAP_SCOPE_BASE, "(objectClass=*)", attributes, nullptr, 0, false, &result);
  LDAPMessage* dse = rc == LDAP_SUCCESS ? ldap_first_entry(Handle(), result) : nullptr;
  if (dse == nullptr) {
    ldap_msgfree(result);
    *cause = "cannot read the server's root DSE: " + std::string(ldap_err2string(rc));
    return false;
  }
  for (const std::string& text : ValuesOf(Handle(), dse, "namingContexts")) {
    DirName name;
    std::string fault;
    if (DnTextToName(text, &name, &fault)) namingContexts_.push_back(std::move(name));
  }
  for (const std::string& oid : ValuesOf(Handle(), dse, "supportedControl")) {
    pages_ = pages_ || oid == kPagedResults;
    assertions_ = assertions_ || oid == kAssertion;
  }
  const std::vector<std::string> subschema = ValuesOf(Handle(), dse, "subschemaSubentry");
  ldap_msgfree(result);
  if (namingContexts_.empty()) {
    *cause = "the server names no naming context the client can use";
    return false;
  }
  return CheckSchema(subschema.empty() ? std::string("cn=Subschema") : subschema.front(), cause);
}

bool LdapStore::CheckSchema(const std::string& subschema, std::string* cause) {
  char attributeTypes[] = "attributeTypes";
  char objectClasses[] = "objectClasses";
  char* attributes[] = {attributeTypes, objectClasses, nullptr};
  LDAPMessage* result = nullptr;
  const int rc = SearchServer(subschema, LDAP_SCOPE_BASE, "(objectClass=subschema)", attributes,
                              nullptr, 0, false, &result);
  LDAPMessage* entry = rc == LDAP_SUCCESS ? ldap_first_entry(Handle(), result) : nullptr;
  if (entry == nullptr) {
    ldap_msgfree(result);
    *cause = "cannot read the server's schema: " + std::string(ldap_err2string(rc));
    return false;
  }
  const bool hasAttribute =
      DefinesName(ValuesOf(Handle(), entry, "attributeTypes"), Settings().aclAttribute);
  hasAclClass_ = DefinesName(ValuesOf(Handle(), entry, "objectClasses"), kAclClass);
  ldap_msgfree(result);
  if (!hasAttribute) {
    *cause = "the server's schema has no attribute " + Settings().aclAttribute +
             " (load the schema of examples/ldap/)";
    return false;
  }
  return true;
}

bool LdapStore::Reconnect() {
  std::string cause;
  if (connection_.Connect(&cause)) {
    lostSaid_ = false;
    return true;
  }
  // Said once: a walk goes on object by object, and each would say it again.
  if (!lostSaid_) WriteClientLine(Settings().url + ": " + cause);
  lostSaid_ = true;
  return false;
}

int LdapStore::SearchServer(const std::string& base, int scope, const std::string& filter,
                            char** attributes, LDAPControl** serverControls, int sizeLimit,
                            bool retry, LDAPMessage** result) {
  *result = nullptr;
  for (int attempt = 0;; ++attempt) {
    if (Handle() == nullptr && !(retry && Reconnect())) return LDAP_SERVER_DOWN;
    timeval limit{kOperationSeconds, 0};
    const int rc = ldap_search_ext_s(Handle(), base.c_str(), scope, filter.c_str(), attributes, 0,
                                     serverControls, nullptr, &limit, sizeLimit, result);
    if (!IsConnectionLoss(rc) || !retry || attempt > 0) return rc;
    ldap_msgfree(*result);
    *result = nullptr;
    connection_.Drop();
  }
}

void LdapStore::ReadResult(LDAPMessage* result,
                           const std::function<void(const LdapEntry&)>& found) {
  for (LDAPMessage* message = ldap_first_entry(Handle(), result); message != nullptr;
       message = ldap_next_entry(Handle(), message)) {
    LdapEntry entry;
    std::string cause;
    if (!ReadLdapEntry(Handle(), message, Settings().aclAttribute, kAclClass, &entry, &cause)) {
      WriteClientLine(Settings().url + ": left out " + cause);
      continue;
    }
    found(entry);
  }
}

void LdapStore::NoteProtectedNames(const LdapEntry& entry) {
  for (const std::string& text : entry.acl) {
    AclValueText parsed;
    std::string fault;
    if (ParseAclValueText(text, &parsed, nullptr, &fault)) known_.Add(parsed.protectedAttrName);
  }
}

EntryId LdapStore::KeepEntry(LdapEntry entry) {
  NoteProtectedNames(entry);
  return entries_.Keep(std::move(entry));
}

bool LdapStore::IsAboveContexts(const DirName& name) const {
  bool above = false;
  for (const DirName& context : namingContexts_) {
    if (EndsWith(name, context)) return false;
    above = above || (context.size() > name.size() && EndsWith(context, name));
  }
  return above || name.empty();
}

std::vector<DirName> LdapStore::ChildrenAbove(const DirName& name) const {
  std::vector<DirName> children;
  for (const DirName& context : namingContexts_) {
    if (context.size() <= name.size() || !EndsWith(context, name)) continue;
    DirName child(context.end() - static_cast<std::ptrdiff_t>(name.size() + 1), context.end());
    bool seen = false;
    for (const DirName& other : children) seen = seen || SameName(other, child);
    if (!seen) children.push_back(std::move(child));
  }
  return children;
}

NWDSCCODE LdapStore::ReadEntry(const std::string& dn, LdapEntry* entry) {
  LDAPMessage* result = nullptr;
  const int rc = SearchServer(dn, LDAP_SCOPE_BASE, "(objectClass=*)", attributes_.List(), nullptr,
                              0, true, &result);
  bool found = false;
  if (rc == LDAP_SUCCESS) {
    ReadResult(result, [&](const LdapEntry& e) {
      if (!found) *entry = e;
      found = true;
    });
  }
  ldap_msgfree(result);
  if (rc != LDAP_SUCCESS) return CodeOfLdapResult(rc, false);
  return found ? SUCCESSFUL : ERR_NO_SUCH_ENTRY;
}

NWDSCCODE LdapStore::FindChildren(const DirName& parent, const NameComponent& component,
                                  std::vector<DirName>* children) {
  children->clear();
  const std::string key = ChildrenKey(parent, component.value);
  const auto cached = children_.find(key);
  if (cached != children_.end()) {
    for (const std::string& dn : cached->second) {
      DirName child;
      std::string fault;
      if (DnTextToName(dn, &child, &fault)) children->push_back(std::move(child));
    }
    return SUCCESSFUL;
  }
  LDAPMessage* result = nullptr;
  const int rc = SearchServer(DnOf(parent), LDAP_SCOPE_ONELEVEL, NamingValueFilter(component.value),
                              attributes_.List(), nullptr, 0, true, &result);
  std::vector<std::string> dns;
  if (rc == LDAP_SUCCESS) {
    // The server matches values more loosely than names compare: the naming value decides, in
    // the order the server gives the children.
    ReadResult(result, [&](const LdapEntry& e) {
      if (!Matches(component, e.name.front())) return;
      dns.push_back(e.dn);
      children->push_back(e.name);
      KeepEntry(e);
    });
  }
  ldap_msgfree(result);
  if (rc != LDAP_SUCCESS) return CodeOfLdapResult(rc, false);
  if (children_.size() >= kKeptNames) children_.clear();
  children_[key] = std::move(dns);
  return SUCCESSFUL;
}

void LdapStore::LearnChildren(const std::vector<FoundEntry>& page) {
  // The values of the page, by parent, that are not known yet.
  std::vector<std::pair<DirName, std::vector<std::string>>> groups;
  std::unordered_map<std::string, std::size_t> groupOf;
  std::unordered_set<std::string> asked;
  for (const FoundEntry& found : page) {
    if (found.name.size() < 2) continue;
    const DirName parent(found.name.begin() + 1, found.name.end());
    if (IsAboveContexts(parent)) continue;
    const std::string& value = found.name.front().value;
    const std::string key = ChildrenKey(parent, value);
    if (children_.count(key) != 0 || !asked.insert(key).second) continue;
    const std::string parentKey = EntryKey(parent);
    auto group = groupOf.find(parentKey);
    if (group == groupOf.end()) {
      group = groupOf.emplace(parentKey, groups.size()).first;
      groups.emplace_back(parent, std::vector<std::string>{});
    }
    groups[group->second].second.push_back(value);
  }
  char noAttributes[] = "1.1";
  char* attributes[] = {noAttributes, nullptr};
  for (const auto& [parent, values] : groups) {
    for (std::size_t first = 0; first < values.size(); first += kValuesPerRequest) {
      const std::vector<std::string> part(
          values.begin() + static_cast<std::ptrdiff_t>(first),
          values.begin() + static_cast<std::ptrdiff_t>(std::min(values.size(), first + kValuesPerRequest)));
      LDAPMessage* result = nullptr;
      const int rc = SearchServer(DnOf(parent), LDAP_SCOPE_ONELEVEL, NamingValuesFilter(part),
                                  attributes, nullptr, 0, false, &result);
      if (rc != LDAP_SUCCESS) {
        // Lookups ask one by one then.
        ldap_msgfree(result);
        return;
      }
      std::unordered_map<std::string, std::vector<std::string>> learned;
      for (const std::string& value : part) learned[ChildrenKey(parent, value)];
      for (LDAPMessage* message = ldap_first_entry(Handle(), result); message != nullptr;
           message = ldap_next_entry(Handle(), message)) {
        char* dn = ldap_get_dn(Handle(), message);
        DirName child;
        std::string fault;
        if (dn != nullptr && DnTextToName(dn, &child, &fault)) {
          // The server matches values more loosely than names compare: the key decides.
          const auto list = learned.find(ChildrenKey(parent, child.front().value));
          if (list != learned.end()) list->second.emplace_back(dn);
        }
        ldap_memfree(dn);
      }
      ldap_msgfree(result);
      if (children_.size() + learned.size() >= kKeptNames) children_.clear();
      for (auto& [key, dns] : learned) children_[key] = std::move(dns);
    }
  }
}

NWDSCCODE LdapStore::Found(const DirName& resolved, EntryId* id) {
  if (resolved.empty()) {
    *id = kRootEntry;
    return SUCCESSFUL;
  }
  if (IsAboveContexts(resolved)) {
    LdapEntry container;
    container.name = resolved;
    container.dn = DnOf(resolved);
    container.baseClass = "Top";
    container.container = true;
    container.loaded = true;
    *id = entries_.Keep(std::move(container));
    return SUCCESSFUL;
  }
  const EntryId kept = entries_.FindKey(EntryKey(resolved));
  if (kept != kRootEntry) {
    *id = kept;
    return SUCCESSFUL;
  }
  LdapEntry entry;
  const NWDSCCODE ccode = ReadEntry(DnOf(resolved), &entry);
  if (ccode != SUCCESSFUL) return ccode;
  *id = KeepEntry(std::move(entry));
  return SUCCESSFUL;
}

// Resolves the components name[0, left) below resolved. A typeless component may match several
// children; the lookup goes on below each in turn, and the first full match wins.
NWDSCCODE LdapStore::Resolve(const DirName& name, std::size_t left, const DirName& resolved,
                             EntryId* id) {
  if (left == 0) return Found(resolved, id);
  const NameComponent& component = name[left - 1];
  std::vector<DirName> candidates;
  if (IsAboveContexts(resolved)) {
    for (DirName& child : ChildrenAbove(resolved)) {
      if (Matches(component, child.front())) candidates.push_back(std::move(child));
    }
  } else if (!component.type.empty()) {
    // A typed component needs no search: the entry read at the end shows whether it is there.
    DirName child = resolved;
    child.insert(child.begin(), component);
    candidates.push_back(std::move(child));
  } else {
    const NWDSCCODE ccode = FindChildren(resolved, component, &candidates);
    if (ccode != SUCCESSFUL) return ccode;
  }
  for (const DirName& child : candidates) {
    const NWDSCCODE ccode = Resolve(name, left - 1, child, id);
    if (ccode != ERR_NO_SUCH_ENTRY) return ccode;
  }
  return ERR_NO_SUCH_ENTRY;
}

NWDSCCODE LdapStore::LookUp(const DirName& name, EntryId* id) {
  return Resolve(name, name.size(), DirName{}, id);
}

NWDSCCODE LdapStore::NameOf(EntryId id, DirName* name) {
  name->clear();
  if (id == kRootEntry) return SUCCESSFUL;
  const LdapEntry* entry = entries_.Find(id);
  if (entry == nullptr) return ERR_NO_SUCH_ENTRY;
  *name = entry->name;
  return SUCCESSFUL;
}

NWDSCCODE LdapStore::BaseClassOf(EntryId id, std::string* baseClass) {
  if (id == kRootEntry) {
    *baseClass = "Top";
    return SUCCESSFUL;
  }
  const LdapEntry* entry = entries_.Find(id);
  if (entry == nullptr) return ERR_NO_SUCH_ENTRY;
  *baseClass = entry->baseClass;
  return SUCCESSFUL;
}

NWDSCCODE LdapStore::LoadedEntry(EntryId id, LdapEntry** entry) {
  *entry = entries_.Find(id);
  if (*entry == nullptr) return ERR_NO_SUCH_ENTRY;
  if ((*entry)->loaded) return SUCCESSFUL;
  LdapEntry fresh;
  const NWDSCCODE ccode = ReadEntry((*entry)->dn, &fresh);
  if (ccode != SUCCESSFUL) return ccode;
  NoteProtectedNames(fresh);
  **entry = std::move(fresh);
  return SUCCESSFUL;
}

NWDSCCODE LdapStore::ReadAcl(EntryId id, std::vector<StoredAclValue>* values) {
  values->clear();
  if (id == kRootEntry) return ERR_NO_SUCH_ATTRIBUTE;
  LdapEntry* entry = nullptr;
  const NWDSCCODE ccode = LoadedEntry(id, &entry);
  if (ccode != SUCCESSFUL) return ccode;
  for (const std::string& text : entry->acl) {
    StoredAclValue value;
    if (!ParseStoredAclValue(text, &value)) return ERR_FATAL;
    values->push_back(std::move(value));
  }
  return values->empty() ? ERR_NO_SUCH_ATTRIBUTE : SUCCESSFUL;
}

NWDSCCODE LdapStore::FindSubject(const DirName& subject, DirName* name, std::string* dnText) {
  const std::string key = EntryKey(subject);
  auto asked = subjects_.find(key);
  if (asked == subjects_.end()) {
    EntryId id = kRootEntry;
    const NWDSCCODE ccode = LookUp(subject, &id);
    if (ccode != SUCCESSFUL && ccode != ERR_NO_SUCH_ENTRY) return ccode;
    const LdapEntry* entry = ccode == SUCCESSFUL ? entries_.Find(id) : nullptr;
    // A container above the naming contexts is no entry that could be a trustee.
    const std::string dn = entry == nullptr || entry->container ? std::string() : entry->dn;
    if (subjects_.size() >= kKeptNames) subjects_.clear();
    asked = subjects_.emplace(key, dn).first;
  }
  if (asked->second.empty()) return ERR_NO_SUCH_ENTRY;
  std::string fault;
  if (!DnTextToName(asked->second, name, &fault)) return ERR_FATAL;
  *dnText = asked->second;
  return SUCCESSFUL;
}

bool LdapStore::IsKnownAttribute(std::string_view name) {
  if (known_.IsKnown(name)) return true;
  std::string key;
  for (char c : name) key += FoldLetter(c);
  const auto asked = askedNames_.find(key);
  if (asked != askedNames_.end()) return asked->second;
  // A name some ACL value of the directory already uses is known, as in a tree file.
  bool used = false;
  for (const DirName& context : namingContexts_) {
    LDAPMessage* result = nullptr;
    const int rc = SearchServer(DnOf(context), LDAP_SCOPE_SUBTREE,
                                ProtectedNameFilter(Settings().aclAttribute, name),
                                attributes_.List(), nullptr, 1, true, &result);
    if (rc == LDAP_SUCCESS || rc == LDAP_SIZELIMIT_EXCEEDED) {
      ReadResult(result, [&](const LdapEntry& e) {
        for (const std::string& text : e.acl) {
          AclValueText parsed;
          std::string fault;
          used = used || (ParseAclValueText(text, &parsed, nullptr, &fault) &&
                          EqualsNoCase(parsed.protectedAttrName, name));
        }
      });
    }
    ldap_msgfree(result);
    if (used) break;
  }
  if (used) known_.Add(name);
  askedNames_[key] = used;
  return used;
}

NWDSCCODE LdapStore::Settle(LdapEntry* entry, const std::vector<JournalChange>& edits) {
  LdapEntry fresh;
  if (ReadEntry(entry->dn, &fresh) != SUCCESSFUL) return ERR_TRANSPORT_FAILURE;
  bool held = true;
  for (const JournalChange& edit : edits) {
    bool there = false;
    for (const std::string& text : fresh.acl) there = there || EqualsNoCase(text, edit.text);
    held = held && there == (edit.kind == AclChange::Kind::Add);
  }
  *entry = std::move(fresh);
  return held ? SUCCESSFUL : ERR_TRANSPORT_FAILURE;
}

NWDSCCODE LdapStore::Modify(EntryId id, const std::vector<AclChange>& changes) {
  if (id == kRootEntry) return ERR_NO_SUCH_ENTRY;
  bool removal = false;
  for (const AclChange& change : changes) removal = removal || change.kind == AclChange::Kind::Remove;
  for (int attempt = 0; attempt < kModifyAttempts; ++attempt) {
    if (Handle() == nullptr && !Reconnect()) return ERR_TRANSPORT_FAILURE;
    LdapEntry* entry = nullptr;
    NWDSCCODE ccode = LoadedEntry(id, &entry);
    if (ccode != SUCCESSFUL) return ccode;
    if (entry->container) return ERR_NO_SUCH_ENTRY;
    const std::vector<std::string> texts = entry->acl;
    const std::vector<std::string_view> current(texts.begin(), texts.end());
    std::vector<PlannedValue> planned;
    std::vector<JournalChange> edits;
    ccode = PlanAclChanges(current, changes, *this, &planned, &edits);
    if (ccode != SUCCESSFUL) return ccode;
    if (edits.empty()) return SUCCESSFUL;
    // Looking the trustee up may have made room for other entries.
    entry = entries_.Find(id);
    if (entry == nullptr) return ERR_NO_SUCH_ENTRY;

    std::vector<berval> values(edits.size() + 1);
    std::vector<std::array<berval*, 2>> valueLists(edits.size() + 1);
    std::vector<LDAPMod> mods(edits.size() + 1);
    std::vector<LDAPMod*> modList;
    std::string aclAttribute = Settings().aclAttribute;
    char objectClass[] = "objectClass";
    std::string aclClass = kAclClass;
    bool adds = false;
    for (std::size_t i = 0; i < edits.size(); ++i) {
      const bool add = edits[i].kind == AclChange::Kind::Add;
      adds = adds || add;
      values[i] = berval{edits[i].text.size(), edits[i].text.data()};
      valueLists[i] = {&values[i], nullptr};
      mods[i].mod_op = (add ? LDAP_MOD_ADD : LDAP_MOD_DELETE) | LDAP_MOD_BVALUES;
      mods[i].mod_type = aclAttribute.data();
      mods[i].mod_bvalues = valueLists[i].data();
    }
    const std::size_t last = edits.size();
    if (adds && hasAclClass_ && !entry->hasAclClass) {
      // The first value of an entry brings the class that allows it, in the same operation.
      values[last] = berval{aclClass.size(), aclClass.data()};
      valueLists[last] = {&values[last], nullptr};
      mods[last].mod_op = LDAP_MOD_ADD | LDAP_MOD_BVALUES;
      mods[last].mod_type = objectClass;
      mods[last].mod_bvalues = valueLists[last].data();
      modList.push_back(&mods[last]);
    }
    for (std::size_t i = 0; i < edits.size(); ++i) modList.push_back(&mods[i]);
    modList.push_back(nullptr);

    // The change applies only to the entry as it was read: the server checks its change stamp.
    LDAPControl* assertion = nullptr;
    const bool asserted = assertions_ && !entry->changeStamp.empty();
    if (Handle() == nullptr) return ERR_TRANSPORT_FAILURE;
    if (asserted) {
      std::string filter = "(entryCSN=" + EscapeFilterValue(entry->changeStamp, false) + ")";
      if (ldap_create_assertion_control(Handle(), filter.data(), 1, &assertion) != LDAP_SUCCESS) {
        return ERR_NOT_ENOUGH_MEMORY;
      }
    }
    LDAPControl* controls[] = {assertion, nullptr};
    const std::string dn = entry->dn;
    int rc = Handle() == nullptr ? LDAP_SERVER_DOWN
                                 : ldap_modify_ext_s(Handle(), dn.c_str(), modList.data(),
                                                     asserted ? controls : nullptr, nullptr);
    if (assertion != nullptr) ldap_control_free(assertion);
    if (rc == LDAP_SUCCESS) {
      std::vector<std::string> now;
      for (const PlannedValue& value : planned) {
        now.push_back(value.kept >= 0 ? texts[static_cast<std::size_t>(value.kept)]
                                      : value.addedText);
      }
      entry->acl = std::move(now);
      entry->hasAclClass = entry->hasAclClass || (adds && hasAclClass_);
      // The change stamp is new: the next change reads the entry again.
      entry->loaded = false;
      NoteProtectedNames(*entry);
      return SUCCESSFUL;
    }
    if (IsConnectionLoss(rc)) {
      // The answer is lost: only the entry as the server holds it now tells what happened.
      connection_.Drop();
      if (!Reconnect()) return ERR_TRANSPORT_FAILURE;
      return Settle(entry, edits);
    }
    const bool raced = rc == LDAP_ASSERTION_FAILED ||
                       (!asserted && (rc == LDAP_TYPE_OR_VALUE_EXISTS || rc == LDAP_NO_SUCH_ATTRIBUTE));
    if (!raced) return CodeOfLdapResult(rc, removal);
    entry->loaded = false;
  }
  // Others kept changing the entry between every read and write.
  return ERR_FATAL;
}

NWDSCCODE LdapStore::Close() {
  connection_.Drop();
  return SUCCESSFUL;
}

std::unique_ptr<TreeStore> OpenLdapStore(const LdapSettings& settings, std::string* error) {
  auto store = std::make_unique<LdapStore>(settings);
  std::string cause;
  if (!store->Open(&cause)) {
    *error = settings.url + ": " + cause;
    return nullptr;
  }
  return store;
}

}  // namespace larkspur
