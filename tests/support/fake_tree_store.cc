#include "support/fake_tree_store.h"

#include <memory>

#include "directory/nds_name.h"
#include "directory/schema.h"
#include "directory/tree_compare.h"

namespace larkspur::testing {
namespace {

bool SameSubject(const StoredAclValue& a, const StoredAclValue& b) {
  if (!a.specialSubject.empty() || !b.specialSubject.empty()) {
    return EqualsNoCase(a.specialSubject, b.specialSubject);
  }
  return SameName(a.subject, b.subject);
}

bool IsBelow(const DirName& name, const DirName& base) {
  if (name.size() <= base.size()) return false;
  return SameName(DirName(name.end() - static_cast<std::ptrdiff_t>(base.size()), name.end()),
                  base);
}

std::string DnText(const DirName& name) {
  std::string out;
  for (const NameComponent& part : name) {
    if (!out.empty()) out += ",";
    out += part.type + "=" + part.value;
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
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
  }
  return name;
}

EntryId FakeTree::Add(std::string_view dn, std::string_view baseClass) {
  entries.push_back(Entry{Dn(dn), std::string(baseClass), {}});
  return static_cast<EntryId>(entries.size() - 1);
}

void FakeTree::AddAcl(EntryId id, std::string_view protectedAttrName, std::string_view subject,
                      std::uint32_t privileges) {
  StoredAclValue value;
  value.protectedAttrName = std::string(protectedAttrName);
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
  return kRootEntry;
}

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

DirName FakeTreeStore::NameOf(EntryId id) {
  return id == kRootEntry ? DirName{} : tree_->entries[id].name;
}

std::string FakeTreeStore::BaseClassOf(EntryId id) {
  return id == kRootEntry ? "Top" : tree_->entries[id].baseClass;
}

NWDSCCODE FakeTreeStore::Search(EntryId base, SearchScope scope,
                                const std::vector<ValueMatch>& matches,
                                std::vector<EntryId>* found) {
  found->clear();
  DirName baseName = NameOf(base);
  for (std::size_t i = 0; i < tree_->entries.size(); ++i) {
    const DirName& name = tree_->entries[i].name;
    bool isBase = base != kRootEntry && i == base;
    bool inScope = false;
    switch (scope) {
      case SearchScope::Base:
        inScope = isBase;
        break;
      case SearchScope::Subordinates:
        inScope = name.size() == baseName.size() + 1 && IsBelow(name, baseName);
        break;
      case SearchScope::Subtree:
        inScope = isBase || IsBelow(name, baseName);
        break;
    }
    if (!inScope) continue;
    bool matched = matches.empty();
    for (const ValueMatch& match : matches) {
      matched = matched || (EqualsNoCase(match.attribute, name.front().type) &&
                            MatchesPattern(match.pattern, name.front().value));
    }
    if (matched) found->push_back(static_cast<EntryId>(i));
  }
  return SUCCESSFUL;
}

NWDSCCODE FakeTreeStore::ReadAcl(EntryId id, std::vector<StoredAclValue>* values) {
  if (id == kRootEntry || tree_->entries[id].acl.empty()) return ERR_NO_SUCH_ATTRIBUTE;
  *values = tree_->entries[id].acl;
  return SUCCESSFUL;
}

NWDSCCODE FakeTreeStore::Modify(EntryId id, const std::vector<AclChange>& changes) {
  if (tree_->failModifyWith != SUCCESSFUL) return tree_->failModifyWith;
  if (id == kRootEntry) return ERR_NO_SUCH_ENTRY;
  std::vector<StoredAclValue> acl = tree_->entries[id].acl;
  for (const AclChange& change : changes) {
    StoredAclValue value = change.value;
    if (change.kind == AclChange::Kind::Remove) {
      bool removed = false;
      for (auto it = acl.begin(); it != acl.end(); ++it) {
        if (EqualsNoCase(it->protectedAttrName, value.protectedAttrName) &&
            SameSubject(*it, value) && it->privileges == value.privileges) {
          acl.erase(it);
          removed = true;
          break;
        }
      }
      if (!removed) return ERR_NO_SUCH_VALUE;
      continue;
    }
    if (value.specialSubject.empty()) {
      EntryId subject = kRootEntry;
      if (LookUp(value.subject, &subject) != SUCCESSFUL) return ERR_NO_SUCH_ENTRY;
      value.subject = NameOf(subject);
    } else if (StandardBracketedName(value.specialSubject).empty()) {
      return ERR_NO_SUCH_ENTRY;
    }
    bool known = KnownAttributes().IsKnown(value.protectedAttrName);
    for (const FakeTree::Entry& entry : tree_->entries) {
      for (const StoredAclValue& used : entry.acl) {
        known = known || EqualsNoCase(used.protectedAttrName, value.protectedAttrName);
      }
    }
    if (!known) return ERR_NO_SUCH_ATTRIBUTE;
    bool sameTrustee = false;
    for (const StoredAclValue& old : acl) {
      if (!EqualsNoCase(old.protectedAttrName, value.protectedAttrName) || !SameSubject(old, value)) {
        continue;
      }
      if (old.privileges == value.privileges) return ERR_DUPLICATE_VALUE;
      sameTrustee = true;
    }
    if (sameTrustee) return ERR_DUPLICATE_ACL;
    acl.push_back(std::move(value));
  }
  tree_->entries[id].acl = std::move(acl);
  ++tree_->modifyCount;
  return SUCCESSFUL;
}

NWDSCCODE FakeTreeStore::Close() {
  ++tree_->closeCount;
  return SUCCESSFUL;
}

StoreOpener FakeOpener(FakeTree* tree) {
  return [tree](std::string*) { return std::make_unique<FakeTreeStore>(tree); };
}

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
