#include "directory/file/tree_model.h"

#include "directory/rules/dn_text.h"
#include "directory/rules/rdn_values.h"
#include "directory/rules/tree_compare.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>
#include <span>
#include <utility>

namespace larkspur {

namespace {

constexpr std::uint32_t kArenaBit = 0x80000000u;
constexpr std::size_t kLargestText = 0x7FFFFFFFu;

constexpr std::size_t kTypedNames = 4096;  // a power of two

std::size_t NameHash(const DirName& name) { return HashName(name); }

std::size_t NameSlot(std::size_t hash) { return hash & (kTypedNames - 1); }
std::size_t NameSlot(const DirName& name) { return NameSlot(NameHash(name)); }

}  // namespace

namespace {

// The bytes a dn writer leaves as they are in a naming type, and in a naming value but at either
// end: a table, since each modification asks for its entry's dn.
template <typename Test>
constexpr std::array<bool, 256> ByteTable(Test test) {
  std::array<bool, 256> table{};
  for (int c = 0; c < 256; ++c) table[c] = test(static_cast<char>(c));
  return table;
}
constexpr bool IsPlainTypeByte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}
constexpr std::array<bool, 256> kPlainTypeBytes = ByteTable(IsPlainTypeByte);
constexpr std::array<bool, 256> kPlainValueBytes =
    ByteTable([](char c) { return IsPlainTypeByte(c) || c == '.' || c == '_' || c == ' '; });

// Returns true when all of text is bytes of a table.
bool AllIn(const std::array<bool, 256>& table, std::string_view text) {
  for (char c : text) {
    if (!table[static_cast<unsigned char>(c)]) return false;
  }
  return true;
}

// Returns true when a dn writer leaves a naming type as it is.
bool IsPlainType(std::string_view type) { return !type.empty() && AllIn(kPlainTypeBytes, type); }

// Returns true when a dn writer escapes nothing of a naming value: no special character, no
// byte outside plain ASCII, no blank at either end.
bool IsPlainValue(std::string_view value) {
  return !value.empty() && value.front() != ' ' && value.back() != ' ' &&
         AllIn(kPlainValueBytes, value);
}

}  // namespace

std::string_view TreeModel::Text(TextRef ref) const {
  const std::uint32_t length = ref.length & ~kArenaBit;
  const std::string_view from = (ref.length & kArenaBit) != 0 ? std::string_view(arena_) : source_;
  return from.substr(ref.offset, length);
}

TextRef TreeModel::InText(std::string_view text) const {
  return TextRef{static_cast<std::uint32_t>(text.data() - source_.data()),
                 static_cast<std::uint32_t>(text.size())};
}

bool TreeModel::StandsInText(TextRef ref) { return (ref.length & kArenaBit) == 0; }

bool TreeModel::CanKeep(std::size_t bytes) const { return arena_.size() + bytes < kLargestText; }

TextRef TreeModel::Keep(std::string_view text) {
  // A run mostly adds the same value to entry after entry; what the arena holds never changes,
  // so the text kept last serves again.
  if (lastKept_.length != 0 && Text(lastKept_) == text) return lastKept_;
  assert(CanKeep(text.size()) && "arena stays below 2 GiB");
  TextRef ref{static_cast<std::uint32_t>(arena_.size()),
              static_cast<std::uint32_t>(text.size()) | kArenaBit};
  arena_.append(text);
  lastKept_ = ref;
  return ref;
}

bool TreeModel::CanLoad(std::uint64_t size) { return size < kLargestText; }

// A tree text below 2 GiB holds fewer than 2^28 records, so the index never has more than 2^30
// slots and 32 bits of hash are enough to place an entry.
std::uint32_t TreeModel::SlotHash(EntryId parent, std::string_view value) {
  const std::size_t hash =
      HashNoCase(value) ^ (static_cast<std::size_t>(parent) * 0x9E3779B97F4A7C15ull);
  return static_cast<std::uint32_t>(hash ^ (hash >> 29));
}

std::size_t TreeModel::Slot(EntryId parent, std::string_view value) const {
  return SlotHash(parent, value) & (index_.size() - 1);
}

void TreeModel::Rehash(std::size_t slots) {
  if (slots == index_.size()) return;
  std::vector<EntryId> old;
  old.swap(index_);
  index_.assign(slots, kNoEntry);
  for (EntryId e : old) {
    if (e == kNoEntry) continue;
    std::size_t pos = entries_[e].hash & (index_.size() - 1);
    while (index_[pos] != kNoEntry) pos = (pos + 1) & (index_.size() - 1);
    index_[pos] = e;
  }
}

bool TreeModel::Attach(EntryId id, EntryId parent, unsigned long* faultLine, std::string* fault) {
  return Attach(id, parent, SlotHash(parent, Text(entries_[id].value)), faultLine, fault);
}

bool TreeModel::Attach(EntryId id, EntryId parent, std::uint32_t hash, unsigned long* faultLine,
                       std::string* fault) {
  Entry& entry = entries_[id];
  entry.parent = parent;
  // Keep the table at most half full.
  if ((indexUsed_ + 1) * 2 > index_.size()) Rehash(index_.size() * 2);
  // A child of the same name (compared as names are looked up, the first in the file) is in
  // the run of slots the entry's own slot starts, which ends where the entry goes.
  const std::string_view type = Text(entry.type);
  const std::string_view value = Text(entry.value);
  EntryId same = kNoEntry;
  entry.hash = hash;
  std::size_t pos = entry.hash & (index_.size() - 1);
  for (; index_[pos] != kNoEntry; pos = (pos + 1) & (index_.size() - 1)) {
    const EntryId other = index_[pos];
    const Entry& e = entries_[other];
    if (e.hash == entry.hash && e.parent == parent && other < same &&
        EqualsNoCase(Text(e.value), value) && EqualsNoCase(Text(e.type), type)) {
      same = other;
    }
  }
  if (same != kNoEntry) {
    *faultLine = entry.line;
    *fault = "repeated dn (first at line " + std::to_string(entries_[same].line) + ")";
    return false;
  }
  index_[pos] = id;
  ++indexUsed_;
  return true;
}

bool TreeModel::LookUp(const DirName& name, EntryId* id) const {
  if (name.empty()) return false;
  EntryId best = kNoEntry;
  FindBelow(kRootEntry, name, &best);
  if (best == kNoEntry) return false;
  *id = best;
  return true;
}

bool TreeModel::AnsweredBy(EntryId id, const DirName& name) const {
  // What a name matches runs from the top down through children that carry its components'
  // values. A full name typed in every component names one entry alone: no two children of a
  // parent have the same naming type and value (letters in any case). Where a component has no
  // type, an entry it matches that is the only child of its parent with its value (in any type)
  // is the only entry it can match there.
  for (const NameComponent& component : name) {
    if (!IsEntry(id)) return false;
    const Entry& e = entries_[id];
    // A name given back is mostly spelled as the tree spells it.
    const std::string_view value = Text(e.value);
    if (value != component.value && !EqualsNoCase(value, component.value)) return false;
    if (component.type.empty() ? !SoleValue(id) : !EqualsNoCase(Text(e.type), component.type)) {
      return false;
    }
    id = e.parent;
  }
  return id == kRootEntry;
}

bool TreeModel::SoleValue(EntryId id) const {
  if (soleValues_.size() != entries_.size()) soleValues_.assign(entries_.size(), kUnknown);
  std::uint8_t& known = soleValues_[id];
  if (known == kUnknown) {
    const Entry& entry = entries_[id];
    const std::string_view value = Text(entry.value);
    known = kSole;
    // The entry went in at the run of slots its hash starts, with every child of its parent
    // and value; those have its hash.
    for (std::size_t pos = entry.hash & (index_.size() - 1); index_[pos] != kNoEntry;
         pos = (pos + 1) & (index_.size() - 1)) {
      const EntryId other = index_[pos];
      const Entry& e = entries_[other];
      if (other != id && e.hash == entry.hash && e.parent == entry.parent &&
          EqualsNoCase(Text(e.value), value)) {
        known = kShared;
        break;
      }
    }
  }
  return known == kSole;
}

bool TreeModel::LookUpLoaded(const DirName& name, EntryId* id) const {
  if (name.empty()) return false;
  if (typedNames_.empty()) typedNames_.assign(kTypedNames, kNoEntry);
  const std::size_t hash = NameHash(name);
  const std::size_t slot = NameSlot(hash);
  EntryId& typed = typedNames_[slot];
  if (typed != kNoEntry && AnsweredBy(typed, name)) {
    *id = typed;
    return true;
  }
  // The same spelling has the same hash: a place of another hash holds another name.
  RecentLookUp* hit = recentLookUps_.Find(
      hash, [&name](const RecentLookUp& recent) { return recent.name == name; });
  if (hit == nullptr) {
    hit = &recentLookUps_.Place(hash);
    hit->name = name;
    hit->found = kNoEntry;
    FindLoaded(name, &hit->found);
    if (hit->found != kNoEntry && AnsweredBy(hit->found, name)) typed = hit->found;
  }
  if (hit->found == kNoEntry) return false;
  *id = hit->found;
  return true;
}

void TreeModel::FindLoaded(const DirName& name, EntryId* best) const {
  if (name.size() < 2) {
    FindBelow(kRootEntry, name, best);
    return;
  }
  // The first of the entries the whole name matches is the first child, of all the containers
  // the name above the object's own part matches, that the object's part matches.
  const std::span<const NameComponent> above = std::span(name).subspan(1);
  if (!containersHeld_ || !std::equal(above.begin(), above.end(), containersName_.begin(),
                                      containersName_.end())) {
    containersHeld_ = false;
    containers_.clear();
    FindAllBelow(kRootEntry, above, &containers_);
    containersName_.assign(above.begin(), above.end());
    containersHeld_ = true;
  }
  const std::span<const NameComponent> own = std::span(name).first(1);
  for (const EntryId container : containers_) FindBelow(container, own, best);
}

template <typename Visit>
void TreeModel::ForEachBelow(EntryId parent, std::span<const NameComponent> name,
                             const Visit& visit) const {
  if (index_.empty()) return;
  // A typeless component may match children of several naming types, and the rest of the name
  // may go on below any of them.
  const NameComponent& component = name.back();
  for (std::size_t pos = Slot(parent, component.value); index_[pos] != kNoEntry;
       pos = (pos + 1) & (index_.size() - 1)) {
    const EntryId id = index_[pos];
    const Entry& e = entries_[id];
    if (e.parent != parent || !EqualsNoCase(Text(e.value), component.value)) continue;
    if (!TypesMatch(Text(e.type), component.type)) continue;
    if (name.size() == 1) {
      visit(id);
    } else {
      ForEachBelow(id, name.first(name.size() - 1), visit);
    }
  }
}

void TreeModel::FindAllBelow(EntryId parent, std::span<const NameComponent> name,
                             std::vector<EntryId>* found) const {
  ForEachBelow(parent, name, [found](EntryId id) { found->push_back(id); });
}

void TreeModel::FindBelow(EntryId parent, std::span<const NameComponent> name,
                          EntryId* best) const {
  // Of all the entries the whole name matches, the first in the file wins.
  ForEachBelow(parent, name, [best](EntryId id) {
    if (id < *best) *best = id;
  });
}

DirName TreeModel::NameOf(EntryId id) const {
  DirName name;
  NameOf(id, &name);
  return name;
}

void TreeModel::NameOf(EntryId id, DirName* name) const {
  std::size_t depth = 0;
  for (EntryId at = id; IsEntry(at); at = entries_[at].parent) ++depth;
  name->resize(depth);
  std::size_t i = 0;
  for (EntryId at = id; IsEntry(at); at = entries_[at].parent, ++i) {
    (*name)[i].type.assign(Text(entries_[at].type));
    (*name)[i].value.assign(Text(entries_[at].value));
  }
  if (!name->empty()) {
    if (typedNames_.empty()) typedNames_.assign(kTypedNames, kNoEntry);
    typedNames_[NameSlot(*name)] = id;
  }
}

const std::string& TreeModel::BaseClassOf(EntryId id) const {
  return classNames_[entries_[id].classId];
}

void TreeModel::BuildChildren() {
  const std::size_t root = entries_.size();
  childStart_.assign(entries_.size() + 2, 0);
  for (const Entry& e : entries_) ++childStart_[(e.parent == kRootEntry ? root : e.parent) + 1];
  for (std::size_t i = 1; i < childStart_.size(); ++i) childStart_[i] += childStart_[i - 1];
  childList_.assign(entries_.size(), 0);
  std::vector<std::uint32_t> fill(childStart_.begin(), childStart_.end() - 1);
  for (EntryId id = 0; id < entries_.size(); ++id) {
    const std::size_t p = entries_[id].parent == kRootEntry ? root : entries_[id].parent;
    childList_[fill[p]++] = id;
  }
}

std::string_view TreeModel::PlainDnOf(EntryId id) const {
  const Entry& entry = entries_[id];
  const std::string_view dn = Text(entry.dn);
  const std::string_view type = Text(entry.type);
  const std::string_view value = Text(entry.value);
  if (!IsPlainType(type) || !IsPlainValue(value)) return {};
  if (dn.compare(0, type.size(), type) != 0) return {};
  std::size_t pos = type.size();
  if (pos >= dn.size() || dn[pos] != '=') return {};
  ++pos;
  if (dn.compare(pos, value.size(), value) != 0) return {};
  pos += value.size();
  if (!IsEntry(entry.parent)) return pos == dn.size() ? dn : std::string_view();
  if (pos >= dn.size() || dn[pos] != ',') return {};
  // The rest is the parent's dn, when that is plain. Entries of one container come one after
  // another, so whether it is is kept for the parent asked about last; names never change once
  // the tree is read.
  if (entry.parent != plainParent_) {
    plainParentDn_ = !PlainDnOf(entry.parent).empty();
    plainParent_ = entry.parent;
  }
  return plainParentDn_ && dn.substr(pos + 1) == Text(entries_[entry.parent].dn)
             ? dn
             : std::string_view();
}

std::vector<AclSlot> TreeModel::AclOf(EntryId id) const {
  std::vector<AclSlot> slots;
  AclOf(id, &slots);
  return slots;
}

void TreeModel::AclOf(EntryId id, std::vector<AclSlot>* slots) const {
  const Entry& e = entries_[id];
  slots->assign(slots_.begin() + e.aclFirst, slots_.begin() + e.aclFirst + e.aclCount);
}

void TreeModel::SetAcl(EntryId id, const std::vector<AclSlot>& slots) {
  Entry& e = entries_[id];
  liveSlots_ = liveSlots_ - e.aclCount + slots.size();
  if (slots.size() <= e.aclCount) {
    std::copy(slots.begin(), slots.end(), slots_.begin() + e.aclFirst);
  } else {
    e.aclFirst = static_cast<std::uint32_t>(slots_.size());
    slots_.insert(slots_.end(), slots.begin(), slots.end());
  }
  e.aclCount = static_cast<std::uint32_t>(slots.size());
  if (!e.changed) ++changedCount_;
  e.changed = true;
  // Lists that outgrew their place leave their old slots behind; reclaim them now and then.
  if (slots_.size() > 2 * liveSlots_ + 4096) CompactSlots();
}

void TreeModel::CompactSlots() {
  std::vector<AclSlot> compact;
  compact.reserve(liveSlots_);
  for (Entry& e : entries_) {
    const std::uint32_t first = static_cast<std::uint32_t>(compact.size());
    compact.insert(compact.end(), slots_.begin() + e.aclFirst,
                   slots_.begin() + e.aclFirst + e.aclCount);
    e.aclFirst = first;
  }
  slots_.swap(compact);
}

void TreeModel::InScope(EntryId base, SearchScope scope, std::vector<EntryId>* candidates) const {
  const std::size_t root = entries_.size();
  switch (scope) {
    case SearchScope::Base:
      if (IsEntry(base)) candidates->push_back(base);
      break;
    case SearchScope::Subordinates: {
      const std::size_t at = base == kRootEntry ? root : base;
      candidates->assign(childList_.begin() + childStart_[at],
                         childList_.begin() + childStart_[at + 1]);
      break;
    }
    case SearchScope::Subtree:
      if (base == kRootEntry && !fileOrder_.empty()) {
        candidates->assign(fileOrder_.begin(), fileOrder_.end());
      } else if (base == kRootEntry) {
        candidates->resize(entries_.size());
        for (EntryId id = 0; id < entries_.size(); ++id) (*candidates)[id] = id;
      } else {
        // The walk goes down the children in file order, so it follows the file where each
        // container comes before what it holds; children may come before their parents, and
        // then the walk is sorted afterwards.
        std::vector<EntryId> stack{base};
        while (!stack.empty()) {
          const EntryId id = stack.back();
          stack.pop_back();
          candidates->push_back(id);
          stack.insert(stack.end(), childList_.rbegin() + (childList_.size() - childStart_[id + 1]),
                       childList_.rbegin() + (childList_.size() - childStart_[id]));
        }
        const auto inOrder = [this](EntryId a, EntryId b) { return InFileOrder(a, b); };
        if (fileOrder_.empty() && !std::is_sorted(candidates->begin(), candidates->end())) {
          std::sort(candidates->begin(), candidates->end());
        } else if (!fileOrder_.empty() &&
                   !std::is_sorted(candidates->begin(), candidates->end(), inOrder)) {
          std::sort(candidates->begin(), candidates->end(), inOrder);
        }
      }
      break;
  }
}

void TreeModel::Search(EntryId base, SearchScope scope, const std::vector<ValueMatch>& matches,
                       std::vector<EntryId>* found) const {
  found->clear();
  std::vector<EntryId> candidates;
  InScope(base, scope, &candidates);
  if (matches.empty()) {
    found->swap(candidates);
    return;
  }
  // The NDS naming type of each comparison, or -1 when it names another attribute.
  std::vector<int> matchTypes;
  for (const ValueMatch& m : matches) matchTypes.push_back(NdsNamingType(m.attribute));
  const bool anyNamingType =
      std::any_of(matchTypes.begin(), matchTypes.end(), [](int type) { return type >= 0; });
  for (EntryId id : candidates) {
    const Entry& e = entries_[id];
    bool hit = false;
    // The naming value first: a search mostly matches it, and the entry's other values are
    // looked for only when it does not.
    for (std::size_t k = 0; k < matches.size() && !hit; ++k) {
      const ValueMatch& m = matches[k];
      const int type = matchTypes[k];
      // Another attribute can only be matched by the naming value of an entry named by it.
      const std::string_view value = Text(e.value);
      if (IsOwnValueText(value)) {
        const bool named = type >= 0 ? ComparesNamingValue(type, e.heldType)
                                     : EqualsNoCase(m.attribute, Text(e.type));
        hit = named && MatchesPattern(m.pattern, value);
      } else {
        hit = NamingValueMatches(Text(e.type), value, type, m);
      }
    }
    if (!hit && anyNamingType) {
      const auto values =
          std::equal_range(namingValues_.begin(), namingValues_.end(), NamingValue{id, -1, {}},
                           [](const NamingValue& a, const NamingValue& b) { return a.id < b.id; });
      for (std::size_t k = 0; k < matches.size() && !hit; ++k) {
        const int type = matchTypes[k];
        for (auto v = values.first; v != values.second && !hit && type >= 0; ++v) {
          hit = v->type == type && MatchesPattern(matches[k].pattern, Text(v->value));
        }
      }
    }
    if (hit) found->push_back(id);
  }
}

}  // namespace larkspur
