/*
 * Keeps a directory tree in a plain vector and answers a client's lookups, searches, ACL reads and
 * modifications from it. Tests fill the tree from short DN texts or LDIF, and an entry's id is its
 * index in that vector. A store holds only a pointer to the tree, so stores opened on one tree
 * share its entries and counters. A modification turns the stored ACL into text, lets the ACL
 * rules plan the result, then swaps the new list in. The delaying store queues modifications under
 * rising tickets and passes them to an ordinary store in that order when one is finished, when
 * another change to the same entry starts, or at close.
 */
#include "support/fake_tree_store.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "directory/file/ldif_reader.h"
#include "directory/rules/acl_changes.h"
#include "directory/rules/acl_value_text.h"
#include "directory/rules/base_class.h"
#include "directory/rules/dn_text.h"
#include "directory/rules/nds_name.h"
#include "directory/rules/rdn_values.h"
#include "directory/rules/schema.h"
#include "directory/rules/tree_compare.h"

namespace larkspur::testing {
namespace {

// Names run object first, so an ancestor is the tail of a name: cn=Bob,ou=Sales,o=Acme is below
// ou=Sales,o=Acme because its last two parts match. A name is not below itself, and an empty base
// has every non-empty name below it.
bool IsBelow(const DirName& name, const DirName& base) {
  if (name.size() <= base.size()) return false;
  return SameName(DirName(name.end() - static_cast<std::ptrdiff_t>(base.size()), name.end()),
                  base);
}

std::string DnText(const DirName& name) {
  std::string out;
  for (const NameComponent& part : name) {
    if (!out.empty()) out += ",";
    if (part.type.find('+') == std::string::npos) {
      out += part.type + "=" + part.value;
      continue;
    }
    // A multi-valued RDN: each value after its type; the value text's escapes are a DN's too.
    std::size_t typeAt = 0;
    // Walks types and values in step: type "cn+ou" with value "Bob+Sales" gives "cn=Bob+ou=Sales".
    // There must be a type for each value, since substr throws once typeAt has passed the end of
    // the types.
    for (std::size_t begin = 0;;) {
      const std::size_t end = JoinedValueEnd(part.value, begin);
      // The last type has no '+' after it, so find gives npos and min cuts that back to the type's
      // length.
      const std::size_t typeEnd = std::min(part.type.find('+', typeAt), part.type.size());
      out += part.type.substr(typeAt, typeEnd - typeAt) + "=" +
             part.value.substr(begin, end - begin);
      typeAt = typeEnd + 1;
      if (end == part.value.size()) break;
      out += "+";
      begin = end + 1;
    }
  }
  return out;
}

}  // namespace

DirName Dn(std::string_view text) {
  DirName name;
  while (!text.empty()) {
    std::size_t comma = text.find(',');
    std::string_view part = text.substr(0, comma);
    std::size_t equals = part.find('=');
    name.push_back({std::string(part.substr(0, equals)), std::string(part.substr(equals + 1))});
    // After the last part the text must become empty by hand: npos + 1 wraps to 0, and the same
    // part would be taken forever.
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
  }
  return name;
}

// The id stays good as long as entries are only appended. Neither the parent nor a duplicate name
// is checked here.
EntryId FakeTree::Add(std::string_view dn, std::string_view baseClass) {
  entries.push_back(Entry{Dn(dn), std::string(baseClass), {}, {}});
  if (namesVersion != 0) ++namesVersion;
  return static_cast<EntryId>(entries.size() - 1);
}

void FakeTree::AddAcl(EntryId id, std::string_view protectedAttrName, std::string_view subject,
                      std::uint32_t privileges) {
  StoredAclValue value;
  value.protectedAttrName = std::string(protectedAttrName);
  // A leading bracket marks a special subject, kept as text; anything else is parsed as a name.
  // Only one of the two fields is filled, and readers test specialSubject first.
  if (!subject.empty() && subject.front() == '[') {
    value.specialSubject = std::string(subject);
  } else {
    value.subject = Dn(subject);
  }
  value.privileges = privileges;
  entries[id].acl.push_back(std::move(value));
}

EntryId FakeTree::Id(std::string_view dn) const {
  DirName name = Dn(dn);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (SameName(entries[i].name, name)) return static_cast<EntryId>(i);
  }
  // A misspelt name ends here just as "" does, so a test gets the root id and no error.
  return kRootEntry;
}

// Entries are appended record by record, so a false return leaves the records before the fault in
// the tree.
bool FakeTree::Load(std::string_view ldif, std::string* fault) {
  LdifRecordReader reader(ldif);
  do {
    Entry entry;
    bool named = false;
    bool structural = false;  // the class came from structuralObjectClass, which wins
    LdifAttribute attribute;
    unsigned long line = 0;
    LdifStep step;
    while ((step = reader.Next(&attribute, fault, &line)) == LdifStep::Attribute) {
      if (EqualsNoCase(attribute.type, "dn")) {
        named = DnTextToName(attribute.value, &entry.name, fault);
        if (!named) return false;
      } else if (EqualsNoCase(attribute.type, "structuralObjectClass") && !structural) {
        entry.baseClass = BaseClassName(attribute.value);
        // From here on no class line changes the base class, while an objectClass read earlier has
        // already been replaced, so the order of the lines does not matter.
        structural = true;
      } else if (EqualsNoCase(attribute.type, "objectClass") && !structural &&
                 entry.baseClass.empty() && !EqualsNoCase(attribute.value, "top")) {
        // The first class but top is the base class, as in the tree file.
        entry.baseClass = BaseClassName(attribute.value);
      } else if (EqualsNoCase(attribute.type, "ACL")) {
        StoredAclValue value;
        if (!ParseStoredAclValue(attribute.value, &value)) {
          *fault = "not an ACL value: " + std::string(attribute.value);
          return false;
        }
        entry.acl.push_back(std::move(value));
      } else if (HeldNamingType(attribute.type) >= 0) {
        entry.otherValues.push_back({std::string(attribute.type), std::string(attribute.value)});
      }
    }
    // The inner loop also ends at the end of a record; only a fault makes the load fail.
    if (step == LdifStep::Fault) return false;
    if (entry.baseClass.empty()) entry.baseClass = "Top";
    // The naming value is no other value.
    std::erase_if(entry.otherValues, [&entry](const NameComponent& held) {
      // This waits until the whole record is read, as a value may come before the dn line. With dn
      // cn=Bob,o=Acme and the values cn: Bob and cn: Robert, only Robert stays. The values are
      // compared exactly, case included. The empty test must come first because front() needs a
      // part.
      return !entry.name.empty() &&
             HeldNamingType(held.type) == HeldNamingType(entry.name.front().type) &&
             held.value == entry.name.front().value;
    });
    if (named) entries.push_back(std::move(entry));
  } while (reader.NextRecord());
  if (namesVersion != 0) ++namesVersion;
  return true;
}

// When two entries have the same name, the one added first is found. On failure id is left as it
// was.
NWDSCCODE FakeTreeStore::LookUp(const DirName& name, EntryId* id) {
  // As in the real tree, [Root] is no entry of its own.
  for (std::size_t i = 0; i < tree_->entries.size(); ++i) {
    if (SameName(tree_->entries[i].name, name)) {
      *id = static_cast<EntryId>(i);
      return SUCCESSFUL;
    }
  }
  return ERR_NO_SUCH_ENTRY;
}

NWDSCCODE FakeTreeStore::NameOf(EntryId id, DirName* name) {
  name->clear();
  // [Root] has a name of no parts, which is what makes Search treat the whole tree as below it.
  if (id == kRootEntry) return SUCCESSFUL;
  if (id >= tree_->entries.size()) return ERR_NO_SUCH_ENTRY;
  *name = tree_->entries[id].name;
  return SUCCESSFUL;
}

NWDSCCODE FakeTreeStore::BaseClassOf(EntryId id, std::string* baseClass) {
  if (id != kRootEntry && id >= tree_->entries.size()) return ERR_NO_SUCH_ENTRY;
  *baseClass = id == kRootEntry ? "Top" : tree_->entries[id].baseClass;
  return SUCCESSFUL;
}

namespace {

// The results a fake search found, named and classed as they are taken.
class FakeCursor final : public SearchCursor {
 public:
  // The ids are fixed when the search runs, but names and classes are read at each step, so the
  // store must outlive the cursor.
  FakeCursor(TreeStore* store, std::vector<EntryId> found)
      : store_(store), found_(std::move(found)) {}
  NWDSCCODE Next(FoundEntry* entry, bool* done) override {
    *done = next_ == found_.size();
    // The end is told by a call of its own: with two results, the third call sets done and leaves
    // entry untouched.
    if (*done) return SUCCESSFUL;
    const EntryId id = found_[next_++];
    entry->id = id;
    const NWDSCCODE ccode = store_->NameOf(id, &entry->name);
    return ccode != SUCCESSFUL ? ccode : store_->BaseClassOf(id, &entry->baseClass);
  }

 private:
  TreeStore* store_;
  std::vector<EntryId> found_;
  std::size_t next_ = 0;
};

// The ACL rules' questions, answered from the fake tree.
class FakeRules final : public AclRuleDirectory {
 public:
  FakeRules(FakeTreeStore* store, const FakeTree& tree) : store_(store), tree_(tree) {}
  NWDSCCODE FindSubject(const DirName& subject, DirName* name, std::string* dnText) override {
    EntryId id = kRootEntry;
    const NWDSCCODE ccode = store_->LookUp(subject, &id);
    if (ccode != SUCCESSFUL) return ccode;
    // LookUp has just given this id, so NameOf succeeds. The name comes back as the tree spells
    // it, not as the caller wrote it.
    store_->NameOf(id, name);
    *dnText = DnText(*name);
    return SUCCESSFUL;
  }
  // An attribute also counts as known once any ACL value in the tree names it, so a test can use
  // names the schema lacks.
  bool IsKnownAttribute(std::string_view name) override {
    bool known = KnownAttributes().IsKnown(name);
    for (const FakeTree::Entry& entry : tree_.entries) {
      for (const StoredAclValue& used : entry.acl) {
        known = known || EqualsNoCase(used.protectedAttrName, name);
      }
    }
    return known;
  }

 private:
  FakeTreeStore* store_;
  const FakeTree& tree_;
};

std::string ValueText(const StoredAclValue& value) {
  const std::string subject =
      value.specialSubject.empty() ? DnText(value.subject) : value.specialSubject;
  return FormatAclValueText(value.privileges, true, subject, value.protectedAttrName);
}

}  // namespace

NWDSCCODE FakeTreeStore::Search(EntryId base, SearchScope scope,
                                const std::vector<ValueMatch>& matches,
                                std::unique_ptr<SearchCursor>* cursor) {
  if (base != kRootEntry && base >= tree_->entries.size()) return ERR_NO_SUCH_ENTRY;
  std::vector<EntryId> found;
  DirName baseName;
  NameOf(base, &baseName);
  for (std::size_t i = 0; i < tree_->entries.size(); ++i) {
    const DirName& name = tree_->entries[i].name;
    // [Root] is never a result itself, so a Base search from it finds nothing.
    bool isBase = base != kRootEntry && i == base;
    bool inScope = false;
    switch (scope) {
      case SearchScope::Base:
        inScope = isBase;
        break;
      case SearchScope::Subordinates:
        // The length test keeps direct children only: below o=Acme (one part), ou=Sales,o=Acme has
        // two parts and is taken, cn=Bob,ou=Sales,o=Acme has three and is not.
        inScope = name.size() == baseName.size() + 1 && IsBelow(name, baseName);
        break;
      case SearchScope::Subtree:
        inScope = isBase || IsBelow(name, baseName);
        break;
    }
    if (!inScope) continue;
    // No matches means no filter; with several, meeting one is enough.
    bool matched = matches.empty();
    // A search on a naming attribute finds an entry by any value it holds of it.
    const auto holds = [](const ValueMatch& match, const NameComponent& value) {
      // A multi-valued RDN by any of its values.
      if (value.type.find('+') != std::string::npos) {
        return NamingValueMatches(value.type, value.value, NdsNamingType(match.attribute), match);
      }
      // Names of one attribute ("cn", "commonName") name one naming type.
      const int type = HeldNamingType(value.type);
      // Without the test for a negative type, two attributes that are not naming attributes could
      // pass for the same one.
      return type >= 0 && HeldNamingType(match.attribute) == type &&
             MatchesPattern(match.pattern, value.value);
    };
    for (const ValueMatch& match : matches) {
      matched = matched || holds(match, name.front());
      for (const NameComponent& other : tree_->entries[i].otherValues) {
        matched = matched || holds(match, other);
      }
    }
    if (matched) found.push_back(static_cast<EntryId>(i));
  }
  *cursor = std::make_unique<FakeCursor>(this, std::move(found));
  return SUCCESSFUL;
}

NWDSCCODE FakeTreeStore::ReadAcl(EntryId id, std::vector<StoredAclValue>* values) {
  if (id != kRootEntry && id >= tree_->entries.size()) return ERR_NO_SUCH_ENTRY;
  // An entry without values gives an error rather than an empty list, and values is left
  // untouched.
  if (id == kRootEntry || tree_->entries[id].acl.empty()) return ERR_NO_SUCH_ATTRIBUTE;
  *values = tree_->entries[id].acl;
  return SUCCESSFUL;
}

NWDSCCODE FakeTreeStore::ApplyModify(EntryId id, const std::vector<AclChange>& changes) {
  if (tree_->failModifyWith != SUCCESSFUL) return tree_->failModifyWith;
  if (id >= tree_->entries.size()) return ERR_NO_SUCH_ENTRY;
  const std::vector<StoredAclValue>& old = tree_->entries[id].acl;
  std::vector<std::string> texts;
  for (const StoredAclValue& value : old) texts.push_back(ValueText(value));
  // These views point into texts, so texts must be complete before this line and must not change
  // until the plan is made.
  const std::vector<std::string_view> current(texts.begin(), texts.end());
  FakeRules rules(this, *tree_);
  std::vector<PlannedValue> planned;
  std::vector<JournalChange> edits;
  const NWDSCCODE ccode = PlanAclChanges(current, changes, rules, &planned, &edits);
  if (ccode != SUCCESSFUL) return ccode;
  // The new list is built apart because old refers to the entry's own list. Until the swap below,
  // an error leaves the entry as it was.
  std::vector<StoredAclValue> acl;
  for (const PlannedValue& value : planned) {
    // kept is an index into the old list, and a negative one means a new value. From old values A
    // and B, a plan of kept 1 and then an added C gives B, C.
    if (value.kept >= 0) {
      acl.push_back(old[static_cast<std::size_t>(value.kept)]);
      continue;
    }
    StoredAclValue added;
    if (!ParseStoredAclValue(value.addedText, &added)) return ERR_FATAL;
    acl.push_back(std::move(added));
  }
  tree_->entries[id].acl = std::move(acl);
  ++tree_->modifyCount;
  return SUCCESSFUL;
}

NWDSCCODE FakeTreeStore::Close() {
  ++tree_->closeCount;
  return SUCCESSFUL;
}

ModifyTicket FakeStoreOnItsWay::StartModify(EntryId id, const std::vector<AclChange>& changes) {
  // The change planned must see the one on its way to the same entry.
  for (const OnItsWay& modify : onItsWay_) {
    // This applies earlier modifications of other entries too. With 1 for Bob and 2 for Jane
    // waiting, starting another for Jane applies both, and only the new one is left waiting.
    if (!modify.applied && modify.id == id) ApplyUpTo(modify.ticket);
  }
  // Tickets only rise and are appended, so the list stays sorted by ticket, which ApplyUpTo and
  // Close rely on.
  onItsWay_.push_back(OnItsWay{nextTicket_++, id, changes});
  ++tree_->onTheirWay;
  return onItsWay_.back().ticket;
}

NWDSCCODE FakeStoreOnItsWay::FinishModify(ModifyTicket ticket) {
  const auto same = [ticket](const OnItsWay& modify) { return modify.ticket == ticket; };
  // A ticket that was never given, or was finished before, is refused before anything is applied.
  if (std::find_if(onItsWay_.begin(), onItsWay_.end(), same) == onItsWay_.end()) {
    return ERR_INVALID_HANDLE;
  }
  // Finishing ticket 3 first also applies 1 and 2. Their results stay in the list until their own
  // FinishModify takes them.
  ApplyUpTo(ticket);
  const auto found = std::find_if(onItsWay_.begin(), onItsWay_.end(), same);
  const NWDSCCODE ccode = found->ccode;
  onItsWay_.erase(found);
  return ccode;
}

void FakeStoreOnItsWay::ApplyUpTo(ModifyTicket ticket) {
  for (OnItsWay& modify : onItsWay_) {
    if (modify.ticket > ticket) break;
    if (modify.applied) continue;
    // A failure is only recorded for its own ticket; the later ones are still applied.
    modify.ccode = applied_.Modify(modify.id, modify.changes);
    modify.applied = true;
    --tree_->onTheirWay;
  }
}

NWDSCCODE FakeStoreOnItsWay::Close() {
  // The last ticket is the highest, so nothing is left waiting. The results stay in the list and
  // do not affect what Close returns.
  if (!onItsWay_.empty()) ApplyUpTo(onItsWay_.back().ticket);
  return applied_.Close();
}

StoreOpener FakeOpener(FakeTree* tree) {
  // The lambda keeps the pointer, so the tree must outlive the opener and its stores.
  // keepOnTheirWay is read at each opening, so a test may set it after making the opener.
  return [tree](std::string*) -> std::unique_ptr<TreeStore> {
    if (tree->keepOnTheirWay) return std::make_unique<FakeStoreOnItsWay>(tree);
    return std::make_unique<FakeTreeStore>(tree);
  };
}

// Privileges 3 for [Public] on member gives "3#[Public]#member". The id must be an entry's index,
// as kRootEntry is not handled here.
std::vector<std::string> AclTexts(const FakeTree& tree, EntryId id) {
  std::vector<std::string> texts;
  for (const StoredAclValue& value : tree.entries[id].acl) {
    std::string subject = value.specialSubject.empty() ? DnText(value.subject)
                                                       : value.specialSubject;
    texts.push_back(std::to_string(value.privileges) + "#" + subject + "#" +
                    value.protectedAttrName);
  }
  return texts;
}

}  // namespace larkspur::testing
