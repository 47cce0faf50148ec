#include "directory/server/ldap_store.h"

#include <ldap.h>

#include <array>
#include <optional>
#include <unordered_set>
#include <utility>

#include "directory/rules/acl_value_text.h"
#include "directory/rules/dn_text.h"
#include "directory/rules/rdn_values.h"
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
// Naming values asked for in one request when a search page's names are learned: a server
// weighs each entry its indexes give against the whole filter, so far larger requests cost it
// more (500 values took slapd twice as long for a page), and smaller ones are no faster.
constexpr std::size_t kValuesPerRequest = 64;
// Learning requests on their way at once: enough for the server's threads to work side by
// side on a page's values, and a bound on what one page asks.
constexpr std::size_t kRequestsTogether = 8;
// The children one typeless name may reach, and the entries one answer about a few values may
// bring: far more than any directory holds under one naming value.
constexpr std::size_t kMostChildren = 4096;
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
  return TypesMatch(wanted.type, child.type) && EqualsNoCase(wanted.value, child.value);
}

// True when the tail of name is suffix (compared as SameName compares names).
bool EndsWith(const DirName& name, const DirName& suffix) {
  if (suffix.size() > name.size()) return false;
  const std::size_t skip = name.size() - suffix.size();
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    const NameComponent& a = name[skip + i];
    const NameComponent& b = suffix[i];
    if (!EqualsNoCase(a.value, b.value) || !TypesMatch(a.type, b.type)) return false;
  }
  return true;
}

// True when every component of name has its type.
bool FullyTyped(const DirName& name) {
  for (const NameComponent& component : name) {
    if (component.type.empty()) return false;
  }
  return true;
}

// The key under which the children of a parent (of the key given) that a typeless value
// reaches are kept.
std::string ChildrenKey(const std::string& parentKey, std::string_view value) {
  std::string key = parentKey + '\n';
  for (char c : value) key += FoldLetter(c);
  return key;
}

}  // namespace

LdapStore::LdapStore(LdapSettings settings)
    : connection_(settings),
      second_(std::move(settings)),
      attributes_(connection_.Settings().aclAttribute),
      entries_(kKeptEntries) {}

bool LdapStore::Open(std::string* cause) {
  return connection_.Connect(cause) && ReadRootDse(cause);
}

void LdapStore::Say(const std::string& text) const { WriteClientLine(Settings().url + ": " + text); }

bool LdapStore::ReadRootDse(std::string* cause) {
  char namingContexts[] = "namingContexts";
  char supportedControl[] = "supportedControl";
  char subschemaSubentry[] = "subschemaSubentry";
  char* attributes[] = {namingContexts, supportedControl, subschemaSubentry, nullptr};
  std::vector<std::string> contexts, controls, subschema;
  bool found = false;
  const int rc = SearchServer(
      SearchQuestion{"", LDAP_SCOPE_BASE, "(objectClass=*)", attributes, nullptr, 0, 1, false},
      false, [&](LDAPMessage* dse, const LdapEntry&) {
        found = true;
        contexts = ValuesOf(Handle(), dse, "namingContexts");
        controls = ValuesOf(Handle(), dse, "supportedControl");
        subschema = ValuesOf(Handle(), dse, "subschemaSubentry");
      });
  if (rc != LDAP_SUCCESS || !found) {
    *cause = "cannot read the server's root DSE: " + std::string(ldap_err2string(rc));
    return false;
  }
  for (const std::string& text : contexts) {
    DirName name;
    std::string fault;
    if (DnTextToName(text, &name, &fault)) namingContexts_.push_back(std::move(name));
  }
  for (const std::string& oid : controls) {
    pages_ = pages_ || oid == kPagedResults;
    assertions_ = assertions_ || oid == kAssertion;
    preReads_ = preReads_ || oid == LDAP_CONTROL_PRE_READ;
  }
  if (!assertions_ && !preReads_) {
    Say("the server has neither the assertion nor the pre-read control: changes others make "
        "at the same moment are not guarded");
  }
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
  bool found = false;
  bool hasAttribute = false;
  const int rc = SearchServer(
      SearchQuestion{subschema, LDAP_SCOPE_BASE, "(objectClass=subschema)", attributes, nullptr,
                     0, 1, false},
      false, [&](LDAPMessage* entry, const LdapEntry&) {
        found = true;
        hasAttribute =
            DefinesName(ValuesOf(Handle(), entry, "attributeTypes"), Settings().aclAttribute);
        hasAclClass_ = DefinesName(ValuesOf(Handle(), entry, "objectClasses"), kAclClass);
        byEntryDn_ = DefinesName(ValuesOf(Handle(), entry, "attributeTypes"), "entryDN");
      });
  if (rc != LDAP_SUCCESS || !found) {
    *cause = "cannot read the server's schema: " + std::string(ldap_err2string(rc));
    return false;
  }
  if (!hasAttribute) {
    *cause = "the server's schema has no attribute " + Settings().aclAttribute +
             " (load the schema of examples/ldap/)";
    return false;
  }
  if (!hasAclClass_) {
    *cause = std::string("the server's schema has no object class ") + kAclClass +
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

int LdapStore::SearchServer(const SearchQuestion& question, bool retry,
                            const std::function<void(LDAPMessage*, LdapEntry&)>& found,
                            LDAPControl*** controls) {
  if (controls != nullptr) *controls = nullptr;
  AnswerReader reader{Settings().aclAttribute, kAclClass, nullptr, [&](const std::string& cause) {
                        if (!question.quiet) Say("left out " + cause);
                      }};
  for (int attempt = 0;; ++attempt) {
    if (Handle() == nullptr && !(retry && Reconnect())) return LDAP_SERVER_DOWN;
    bool given = false;
    reader.found = [&](LDAPMessage* message, LdapEntry& entry) {
      given = true;
      found(message, entry);
    };
    DeadlineGuard& guard = connection_.Guard();
    const std::string waited = "no answer to a search below \"" + question.base + "\" within " +
                               std::to_string(kOperationTimeout.count()) + " s";
    AnswerEnd end;
    {
      ArmedDeadline deadline(&guard, kOperationTimeout, waited, true);
      end = AskServer(Handle(), question, reader);
    }
    // libldap's own limit of the same length may come first.
    const bool late = !guard.Fired().empty() || end.rc == LDAP_TIMEOUT;
    if (!end.fault.empty() || late || guard.Stopped()) {
      // What is left of the answer is still on its way: the connection goes with it. A server
      // that did not answer in time is not asked again.
      if (!end.fault.empty() || late) Say(end.fault.empty() ? waited : end.fault);
      ldap_controls_free(end.controls);
      connection_.Drop();
      return end.fault.empty() ? LDAP_TIMEOUT : end.rc;
    }
    if (!IsConnectionLoss(end.rc) || !retry || attempt > 0 || given) {
      if (controls != nullptr) *controls = end.controls;
      else ldap_controls_free(end.controls);
      return end.rc;
    }
    ldap_controls_free(end.controls);
    connection_.Drop();
  }
}

int LdapStore::SearchServerTogether(const std::vector<SearchQuestion>& questions,
                                    const std::function<void(std::size_t, const LdapEntry&)>& found) {
  if (questions.empty()) return LDAP_SUCCESS;
  if (Handle() == nullptr) return LDAP_SERVER_DOWN;
  AnswerReader reader{Settings().aclAttribute, kAclClass, nullptr,
                      [&](const std::string& cause) { Say("left out " + cause); }};
  DeadlineGuard& guard = connection_.Guard();
  const std::string waited = "no answer to a search below \"" + questions.front().base +
                             "\" within " + std::to_string(kOperationTimeout.count()) + " s";
  int rc = LDAP_SUCCESS;
  bool said = false;
  {
    ArmedDeadline deadline(&guard, kOperationTimeout, waited, true);
    std::vector<int> ids;
    for (const SearchQuestion& question : questions) {
      int id = 0;
      rc = SendQuestion(Handle(), question, &id);
      if (rc != LDAP_SUCCESS) break;
      ids.push_back(id);
    }
    for (std::size_t i = 0; i < ids.size() && rc == LDAP_SUCCESS; ++i) {
      reader.found = [&](LDAPMessage*, LdapEntry& entry) { found(i, entry); };
      AnswerEnd end = ReadAnswer(Handle(), ids[i], questions[i], reader);
      ldap_controls_free(end.controls);
      if (!end.fault.empty()) Say(end.fault);
      said = !end.fault.empty();
      rc = end.rc;
    }
  }
  const bool late = !guard.Fired().empty() || rc == LDAP_TIMEOUT;
  if (late && !said) Say(waited);
  if (rc != LDAP_SUCCESS || late || guard.Stopped()) {
    // What is left of the answers is still on its way: the connection goes with it.
    connection_.Drop();
    return late ? LDAP_TIMEOUT : rc == LDAP_SUCCESS ? LDAP_SERVER_DOWN : rc;
  }
  return LDAP_SUCCESS;
}

void LdapStore::NoteProtectedNames(const std::vector<std::string>& texts) {
  for (const std::string& text : texts) {
    // The name is what follows the last '#'; one known already needs no reading of the value.
    const std::size_t last = text.rfind('#');
    if (last != std::string::npos && known_.IsKnown(std::string_view(text).substr(last + 1))) {
      continue;
    }
    AclValueText parsed;
    std::string fault;
    if (ParseAclValueText(text, &parsed, nullptr, &fault)) known_.Add(parsed.protectedAttrName);
  }
}

EntryId LdapStore::KeepEntry(LdapEntry entry) {
  NoteProtectedNames(entry.acl);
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
  bool found = false;
  const int rc = SearchServer(
      SearchQuestion{dn, LDAP_SCOPE_BASE, "(objectClass=*)", attributes_.List(), nullptr, 0, 1},
      true, [&](LDAPMessage*, const LdapEntry& e) {
        *entry = e;
        found = true;
      });
  if (rc != LDAP_SUCCESS) return CodeOfLdapResult(rc, false);
  return found ? SUCCESSFUL : ERR_NO_SUCH_ENTRY;
}

NWDSCCODE LdapStore::FindChildren(const DirName& parent, const NameComponent& component,
                                  std::vector<DirName>* children) {
  children->clear();
  const std::string key = ChildrenKey(EntryKey(parent), component.value);
  // What the search page at hand tells of its entries' siblings comes first.
  const std::vector<DirName>* known = nullptr;
  if (const auto page = pageChildren_.find(key); page != pageChildren_.end()) {
    known = &page->second;
  } else if (const auto cached = children_.find(key); cached != children_.end()) {
    known = &cached->second;
  }
  if (known != nullptr) {
    for (const DirName& child : *known) {
      // Kept by value alone: a component typed in part of its values picks its own.
      if (Matches(component, child.front())) children->push_back(child);
    }
    return SUCCESSFUL;
  }
  // The server matches values more loosely than names compare: the naming value decides, in
  // the order the server gives the children.
  const int rc = SearchServer(SearchQuestion{DnOf(parent), LDAP_SCOPE_ONELEVEL,
                                             NamingValuesFilter(DnOf(parent), {component.value}, byEntryDn_),
                                             attributes_.List(),
                                             nullptr, 0, kMostChildren},
                              true, [&](LDAPMessage*, const LdapEntry& e) {
                                if (!Matches(component, e.name.front())) return;
                                children->push_back(e.name);
                                KeepEntry(e);
                              });
  if (rc != LDAP_SUCCESS) {
    children->clear();
    return CodeOfLdapResult(rc, false);
  }
  if (children_.size() >= kKeptNames) children_.clear();
  children_[key] = *children;
  return SUCCESSFUL;
}

void LdapStore::KnowChild(const DirName& child) {
  if (child.size() < 2) return;
  pageChildren_[ChildrenKey(EntryKey(child, 1), child.front().value)] = {child};
}

void LdapStore::KnowTypelessName(const DirName& child, EntryId id) {
  DirName typeless = child;
  for (NameComponent& component : typeless) component.type.clear();
  pageNames_.insert_or_assign(EntryKey(typeless), GivenBack{child, id});
}

void LdapStore::LearnChildren(const std::vector<FoundEntry>& page) {
  // The values of the page, by parent; a parent above the naming contexts has no group.
  struct Group {
    DirName parent;
    std::string parentKey;
    std::vector<std::string> values;
  };
  std::vector<Group> groups;
  std::unordered_map<std::string, std::size_t> groupOf;  // parent key -> group, or none
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::unordered_set<std::string> asked;
  for (const FoundEntry& found : page) {
    if (found.name.size() < 2) continue;
    std::string parentKey = EntryKey(found.name, 1);
    auto group = groupOf.find(parentKey);
    if (group == groupOf.end()) {
      DirName parent(found.name.begin() + 1, found.name.end());
      const bool above = IsAboveContexts(parent);
      group = groupOf.emplace(parentKey, above ? kNone : groups.size()).first;
      if (!above) groups.push_back(Group{std::move(parent), std::move(parentKey), {}});
    }
    if (group->second == kNone) continue;
    Group& into = groups[group->second];
    const std::string& value = found.name.front().value;
    const std::string key = ChildrenKey(into.parentKey, value);
    if (!asked.insert(key).second) continue;
    into.values.push_back(value);
  }
  // One request for some dozens of values of one parent; a few such requests on their way at
  // once.
  char noAttributes[] = "1.1";
  char* attributes[] = {noAttributes, nullptr};
  std::vector<SearchQuestion> questions;
  std::vector<const std::string*> parents;  // the key of each question's parent
  std::unordered_map<std::string, std::vector<DirName>> learned;
  const auto ask = [&]() {
    const int rc = SearchServerTogether(questions, [&](std::size_t i, const LdapEntry& child) {
      // The server matches values more loosely than names compare: the key decides.
      const auto list = learned.find(ChildrenKey(*parents[i], child.name.front().value));
      if (list != learned.end()) list->second.push_back(child.name);
    });
    questions.clear();
    parents.clear();
    // Lookups ask one by one then.
    if (rc != LDAP_SUCCESS) return false;
    for (auto& [key, found] : learned) pageChildren_[key] = std::move(found);
    learned.clear();
    return true;
  };
  for (const Group& group : groups) {
    const std::vector<std::string>& values = group.values;
    const std::string parentDn = DnOf(group.parent);
    for (std::size_t first = 0; first < values.size(); first += kValuesPerRequest) {
      const std::vector<std::string> part(
          values.begin() + static_cast<std::ptrdiff_t>(first),
          values.begin() + static_cast<std::ptrdiff_t>(std::min(values.size(), first + kValuesPerRequest)));
      for (const std::string& value : part) learned[ChildrenKey(group.parentKey, value)];
      questions.push_back(SearchQuestion{parentDn, LDAP_SCOPE_ONELEVEL,
                                         NamingValuesFilter(parentDn, part, byEntryDn_),
                                         attributes, nullptr, 0, kMostChildren});
      parents.push_back(&group.parentKey);
      if (questions.size() == kRequestsTogether && !ask()) return;
    }
  }
  ask();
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
  } else if (NamesEveryValue(component.type, component.value)) {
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
  // A name given back is read by its entry's DN: no sibling of the same naming value is asked
  // for, and none is reached once the entry is gone.
  const std::string key = EntryKey(name);
  const GivenBack* given = nullptr;
  if (const auto back = givenBack_.find(key); back != givenBack_.end()) {
    given = &back->second;
  } else if (const auto page = pageNames_.find(key); page != pageNames_.end()) {
    // A name without types that the search page at hand tells of is resolved already.
    given = &page->second;
  }
  if (given != nullptr) {
    // While the entry is kept under the same id, that is what Found gives.
    if (entries_.Find(given->id) != nullptr) {
      *id = given->id;
      return SUCCESSFUL;
    }
    return Found(given->name, id);
  }
  // A typed name within a naming context is its entry's DN: nothing to resolve on the way.
  if (FullyTyped(name)) {
    for (const DirName& context : namingContexts_) {
      if (EndsWith(name, context)) return Found(name, id);
    }
  }
  return Resolve(name, name.size(), DirName{}, id);
}

void LdapStore::NoteGivenBack(const DirName& meant, EntryId id) {
  const LdapEntry* entry = entries_.Find(id);
  if (entry == nullptr || entry->container) return;
  // Names given back are used right after (a batch's objects, an ACL's trustees): as many as
  // entries are kept.
  std::string key = EntryKey(meant);
  const auto given = givenBack_.find(key);
  if (given != givenBack_.end() && given->second.id == id) return;
  if (givenBack_.size() >= kKeptEntries) givenBack_.clear();
  givenBack_.insert_or_assign(std::move(key), GivenBack{entry->name, id});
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
  NoteProtectedNames(fresh.acl);
  **entry = std::move(fresh);
  return SUCCESSFUL;
}

NWDSCCODE LdapStore::ReadAcl(EntryId id, std::vector<StoredAclValue>* values) {
  LdapEntry* entry = nullptr;
  const NWDSCCODE ccode = id == kRootEntry ? ERR_NO_SUCH_ATTRIBUTE : LoadedEntry(id, &entry);
  if (ccode != SUCCESSFUL) {
    values->clear();
    return ccode;
  }
  // The values are written over those of the read before, into their room.
  values->resize(entry->acl.size());
  std::size_t read = 0;
  bool bad = false;
  for (const std::string& text : entry->acl) {
    if (ParseStoredAclValue(text, &(*values)[read])) {
      ++read;
      continue;
    }
    // One value the client cannot read is one value: the others count, the run fails at its end.
    bad = true;
    if (!entry->badValueSaid) {
      Say(entry->dn + ": left out the " + Settings().aclAttribute + " value \"" + text +
          "\", which is not privileges#scope#subject#attribute");
    }
  }
  entry->badValueSaid = bad;
  badValues_ = badValues_ || bad;
  values->resize(read);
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
    SearchServer(SearchQuestion{DnOf(context), LDAP_SCOPE_SUBTREE,
                                ProtectedNameFilter(Settings().aclAttribute, name),
                                attributes_.List(), nullptr, 1, 1},
                 true, [&](LDAPMessage*, const LdapEntry& e) {
                   for (const std::string& text : e.acl) {
                     AclValueText parsed;
                     std::string fault;
                     used = used || (ParseAclValueText(text, &parsed, nullptr, &fault) &&
                                     EqualsNoCase(parsed.protectedAttrName, name));
                   }
                 });
    if (used) break;
  }
  if (used) known_.Add(name);
  askedNames_[key] = used;
  return used;
}

NWDSCCODE LdapStore::Close() {
  // What is on its way is finished first; each code waits for its own FinishModify.
  if (!inFlight_.empty()) ConcludeUpTo(inFlight_.back().ticket);
  second_.Drop();
  connection_.Drop();
  return badValues_ ? ERR_FATAL : SUCCESSFUL;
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
