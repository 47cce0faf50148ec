#include "directory/file/tree_model.h"

#include "directory/file/huge_pages.h"
#include "directory/file/ldif_reader.h"
#include "directory/rules/acl_value_text.h"
#include "directory/rules/base_class.h"
#include "directory/rules/dn_text.h"
#include "directory/rules/tree_compare.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>
#include <span>
#include <utility>

namespace larkspur {

// What reading the records keeps between them. Trees repeat themselves (the same subjects,
// attributes, classes and parents entry after entry), so what was checked last is remembered.
struct TreeModel::LoadState {
  struct Pending {
    EntryId id;
    DirName parentName;
  };
  std::vector<Pending> pending;  // entries whose parent comes later in the file
  DirName lastParentName;        // the parent the last entry was attached to
  std::string_view lastParentText;  // its dn in the text when the entry's dn stands there plain
  EntryId lastParent = 0xFFFFFFFEu;
  PlainDn plain;           // the record's dn as it stands in the text, when it is plain
  DirName name;            // the record's dn parsed, when it is not
  std::string_view ownDn;  // the record's own dn as it stands in the text, or empty
  std::array<std::string_view, 8> subjects;  // other DNs checked lately, as they stand in the text
  std::size_t nextSubject = 0;
  std::array<std::string, 8> attrs;  // protected attribute names met lately
  std::size_t nextAttr = 0;
  // ACL values checked lately, as they stand in the text: whole, or, where the subject was the
  // entry's own dn, as the text before and after it. Many entries hold the same values (a
  // group's or an administrator's rights), or the same ones over themselves.
  struct Checked {
    std::string_view head;  // the whole value, or privileges#scope# before the own dn; empty
                            // for a free place
    std::string_view tail;  // #protectedAttrName after the own dn
    bool own = false;       // the value is head, the record's own dn, tail
  };
  std::array<Checked, 16> checked;
  std::size_t nextChecked = 0;
  // By the place of an ACL line in its record, where in checked the value there was found
  // last: records mostly hold their values in the same order.
  std::array<std::uint8_t, 16> foundAt{};
  std::string lastClass;  // the objectClass value of the last entry
  std::uint32_t lastClassId = 0xFFFFFFFFu;

  // Returns true when value, an ACL value of the record standing in the text, is the one c
  // holds.
  bool Holds(const Checked& c, std::string_view value) const {
    const char* const at = value.data();
    if (!c.own) {
      return value.size() == c.head.size() && std::memcmp(at, c.head.data(), value.size()) == 0;
    }
    // The head holds the value's first two '#' and the tail its last one, the attribute name
    // holding none: the subject between them is the own dn, checked with the record's dn, and
    // every other part is as checked before. (A dn never starts as a bracketed name does.)
    return value.size() == c.head.size() + ownDn.size() + c.tail.size() && !ownDn.empty() &&
           ownDn.front() != '[' && std::memcmp(at, c.head.data(), c.head.size()) == 0 &&
           std::memcmp(at + c.head.size(), ownDn.data(), ownDn.size()) == 0 &&
           std::memcmp(at + c.head.size() + ownDn.size(), c.tail.data(), c.tail.size()) == 0;
  }
  // Returns true when an ACL value that stands in the text, the ordinal-th of its record, was
  // checked lately.
  bool IsRecentValue(const LdifAttribute& attr, std::int32_t ordinal) {
    if (!attr.verbatim || attr.value.empty()) return false;
    std::uint8_t& place = foundAt[static_cast<std::size_t>(ordinal) % foundAt.size()];
    if (Holds(checked[place], attr.value)) return true;
    for (std::size_t k = 0; k < checked.size(); ++k) {
      if (!checked[k].head.empty() && Holds(checked[k], attr.value)) {
        place = static_cast<std::uint8_t>(k);
        return true;
      }
    }
    return false;
  }
  // Remembers an ACL value that passed every check, the ordinal-th of its record.
  void Remember(std::string_view source, const LdifAttribute& attr, const AclValueText& acl,
                std::int32_t ordinal) {
    if (!attr.verbatim || attr.value.empty()) return;
    const std::string_view text = source.substr(attr.valueOffset, attr.value.size());
    Checked c;
    if (acl.subject != ownDn) {
      c.head = text;
    } else if (acl.specialSubject.empty()) {
      const std::size_t at = static_cast<std::size_t>(acl.subject.data() - attr.value.data());
      c = Checked{text.substr(0, at), text.substr(at + acl.subject.size()), true};
    } else {
      return;
    }
    const std::size_t k = nextChecked++ % checked.size();
    checked[k] = c;
    foundAt[static_cast<std::size_t>(ordinal) % foundAt.size()] = static_cast<std::uint8_t>(k);
  }
  // Checks the DN subject of an ACL value (a view into attr.value) unless it was checked lately.
  void CheckSubject(std::string_view source, const LdifAttribute& attr, std::string_view subject,
                    std::string* fault) {
    if (subject == ownDn) return;
    if (std::find(subjects.begin(), subjects.end(), subject) != subjects.end()) return;
    if (!ParseAclSubject(subject, nullptr, fault)) return;
    // Only text that stays where it is can be remembered.
    if (attr.verbatim) {
      const std::size_t at =
          attr.valueOffset + static_cast<std::size_t>(subject.data() - attr.value.data());
      subjects[nextSubject++ % subjects.size()] = source.substr(at, subject.size());
    }
  }
};

namespace {

constexpr std::uint32_t kArenaBit = 0x80000000u;
constexpr EntryId kNoEntry = 0xFFFFFFFEu;
constexpr std::size_t kLargestText = 0x7FFFFFFFu;
// After this many entries the room for the rest is reckoned (Reserve).
constexpr std::size_t kEntriesSampled = 4096;

constexpr std::size_t kTypedNames = 4096;  // a power of two
constexpr std::size_t kRecentSets = 256;   // a power of two, at most kTypedNames
constexpr std::size_t kRecentWays = 4;

// Hashes a full name with its types, letters in any case.
std::size_t NameHash(const DirName& name) {
  std::size_t hash = name.size();
  for (const NameComponent& component : name) {
    hash = hash * 31 + HashNoCase(component.type);
    hash = hash * 31 + HashNoCase(component.value);
  }
  return hash ^ (hash >> 17);
}

std::size_t NameSlot(std::size_t hash) { return hash & (kTypedNames - 1); }
std::size_t NameSlot(const DirName& name) { return NameSlot(NameHash(name)); }

// The client escapes what a message line cannot show as it is, when it writes the line.
// A file just under 2 GiB of base64 names decodes to more text than the arena can hold.
bool TooLarge(unsigned long line, unsigned long* faultLine, std::string* fault) {
  *faultLine = line;
  *fault = "tree holds more text than the client can keep (2 GiB)";
  return false;
}

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// The attribute lines a record's reading looks at.
enum class LineKind { Dn, ChangeType, ObjectClass, StructuralClass, Acl, Other };

// Returns true when type is name in any case; trees mostly spell it as name does, which a
// comparison of the name's known length finds at once.
template <std::size_t kSize>
bool IsType(std::string_view type, const char (&name)[kSize]) {
  constexpr std::size_t size = kSize - 1;
  if (type.size() != size) return false;
  if (std::memcmp(type.data(), name, size) == 0) return true;
  return FoldLetter(type[0]) == FoldLetter(name[0]) &&
         EqualsNoCase(type, std::string_view(name, size));
}

LineKind KindOf(std::string_view type) {
  switch (type.size()) {
    case 2:
      if (IsType(type, "dn")) return LineKind::Dn;
      break;
    case 3:
      if (IsType(type, "ACL")) return LineKind::Acl;
      break;
    case 10:
      if (IsType(type, "changetype")) return LineKind::ChangeType;
      break;
    case 11:
      if (IsType(type, "objectClass")) return LineKind::ObjectClass;
      break;
    case 21:
      if (IsType(type, "structuralObjectClass")) return LineKind::StructuralClass;
      break;
    default:
      break;
  }
  return LineKind::Other;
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

bool TreeModel::Load(std::string text, unsigned long* faultLine, std::string* fault) {
  auto bytes = std::make_unique_for_overwrite<char[]>(text.size() + 1);
  std::copy(text.c_str(), text.c_str() + text.size() + 1, bytes.get());
  return Load(std::move(bytes), text.size(), faultLine, fault);
}

bool TreeModel::Load(std::unique_ptr<char[]> text, std::size_t size, unsigned long* faultLine,
                     std::string* fault) {
  // The dn parser reads the byte past a dn that ends the text, as a string's end.
  assert(text[size] == '\0' && "the text is ended by a NUL");
  *this = TreeModel();
  if (!CanLoad(size)) {
    *faultLine = 1;
    *fault = "tree file is larger than 2 GiB";
    return false;
  }
  sourceBytes_ = std::move(text);
  source_ = std::string_view(sourceBytes_.get(), size);
  index_.assign(1024, kNoEntry);
  LdifRecordReader reader(source_);
  LoadState state;
  bool first = true;
  while (reader.NextRecord()) {
    if (!ParseRecord(&reader, &first, &state, faultLine, fault)) return false;
    if (entries_.size() == kEntriesSampled) Reserve(reader.Offset(), reader.LinesRead());
  }
  // Parents that came after their children: attach from the top down.
  std::stable_sort(state.pending.begin(), state.pending.end(),
                   [](const LoadState::Pending& a, const LoadState::Pending& b) {
                     return a.parentName.size() < b.parentName.size();
                   });
  for (const LoadState::Pending& p : state.pending) {
    EntryId parent = kNoEntry;
    if (!LookUp(p.parentName, &parent)) {
      *faultLine = entries_[p.id].line;
      *fault = "parent of the entry is not in the file";
      return false;
    }
    if (!Attach(p.id, parent, faultLine, fault)) return false;
  }
  BuildChildren();
  return true;
}

bool TreeModel::ParseRecord(LdifRecordReader* reader, bool* firstRecord, LoadState* state,
                            unsigned long* faultLine, std::string* fault) {
  LdifRecordReader& record = *reader;
  const std::size_t begin = record.RecordBegin();
  LdifAttribute attr;
  LdifStep step = record.Next(&attr, fault, faultLine);
  if (step == LdifStep::Fault) return false;
  // A run of only comments is no record.
  if (step == LdifStep::End) return true;
  const bool first = *firstRecord;
  *firstRecord = false;
  if (first && !attr.separator && EqualsNoCase(attr.type, "version")) {
    if (attr.value != "1") {
      *faultLine = attr.line;
      *fault = "unsupported LDIF version";
      return false;
    }
    step = record.Next(&attr, fault, faultLine);
    if (step == LdifStep::Fault) return false;
    if (step == LdifStep::End) return true;
  }
  if (attr.separator || !IsType(attr.type, "dn")) {
    *faultLine = attr.line;
    *fault = "record does not start with \"dn:\"";
    return false;
  }
  // A plain dn that stands in the text (printable ASCII, so UTF-8) is used where it stands;
  // any other is parsed into names the model keeps.
  PlainDn& plain = state->plain;
  DirName& name = state->name;
  // Entries of one container usually come together, so the last parent found is tried first,
  // by its dn as the text spells it: that was split and checked as the end of a plain dn, so a
  // plain part in front of it makes a plain dn too, and only that part is read.
  DnPart own;
  std::size_t parentAt = 0;
  const bool belowLastParent = attr.verbatim && !state->lastParentText.empty() &&
                               SplitPlainRdn(attr.value, &own, &parentAt) &&
                               attr.value.substr(parentAt) == state->lastParentText;
  const bool inPlace = belowLastParent || (attr.verbatim && SplitPlainDn(attr.value, &plain));
  if (inPlace && !belowLastParent) own = plain.parts[0];
  std::string dnFault;
  if (!inPlace && (!IsValidUtf8(attr.value) || !DnTextToName(attr.value, &name, &dnFault))) {
    *faultLine = attr.line;
    *fault =
        "bad dn " + Quoted(attr.value) + " (" + (dnFault.empty() ? "not UTF-8" : dnFault) + ")";
    return false;
  }
  // Room for the dn and its naming type and value.
  if (!CanKeep(2 * attr.value.size())) return TooLarge(attr.line, faultLine, fault);
  TextRef dn;
  // The entry's own DN, checked above, is the subject of many of its ACL values; it is kept
  // apart from the others so that theirs stay remembered from entry to entry.
  state->ownDn = {};
  if (attr.verbatim) {
    dn = TextRef{static_cast<std::uint32_t>(attr.valueOffset),
                 static_cast<std::uint32_t>(attr.value.size())};
    state->ownDn = Text(dn);
  } else {
    dn = Keep(attr.value);
  }
  if (entries_.size() >= kNoEntry) {
    *faultLine = attr.line;
    *fault = "too many entries";
    return false;
  }
  const EntryId id = static_cast<EntryId>(entries_.size());
  Entry entry;
  entry.rawBegin = begin;
  entry.line = static_cast<std::uint32_t>(attr.line);
  entry.dn = dn;
  // The naming value stays where it is for the whole record: in the text, or in state->name.
  std::string_view namingValue;
  if (inPlace) {
    entry.type = InText(own.type);
    entry.value = InText(own.value);
    namingValue = own.value;
  } else {
    entry.type = Keep(name[0].type);
    entry.value = Keep(name[0].value);
    namingValue = name[0].value;
  }
  entry.heldType = static_cast<std::int8_t>(HeldNamingType(Text(entry.type)));
  entry.aclFirst = static_cast<std::uint32_t>(slots_.size());
  // Else the last parent is tried by its name. The entry goes into the index once its lines are
  // read; where its parent is the last one, its place there is fetched meanwhile.
  std::string_view parentText;
  std::uint32_t hash = 0;
  if (belowLastParent) {
    hash = SlotHash(state->lastParent, namingValue);
    __builtin_prefetch(&index_[hash & (index_.size() - 1)]);
  } else if (inPlace && plain.size > 1) {
    parentText = Text(dn).substr(
        static_cast<std::size_t>(plain.parts[1].type.data() - plain.parts[0].type.data()));
  }
  // The base class is the structural class: the entry says which, or its first class but top.
  // A value that stands in the text is kept as a view of it; the reader's next line may
  // overwrite any other.
  std::string_view classValue;
  std::string classCopy;
  const auto takeClass = [&](const LdifAttribute& line) {
    if (line.verbatim) {
      classValue = source_.substr(line.valueOffset, line.value.size());
    } else {
      classCopy.assign(line.value);
      classValue = classCopy;
    }
  };
  bool haveClass = false;
  bool haveStructural = false;
  std::int32_t ordinal = 0;
  AclValueText acl;
  while ((step = record.Next(&attr, fault, faultLine)) == LdifStep::Attribute) {
    if (attr.separator) {
      *faultLine = attr.line;
      *fault = "\"-\" line in an entry";
      return false;
    }
    const LineKind kind = KindOf(attr.type);
    if (kind == LineKind::Dn) {
      *faultLine = attr.line;
      *fault = "second \"dn:\" in one record";
      return false;
    }
    if (kind == LineKind::ChangeType) {
      *faultLine = attr.line;
      *fault = "change records are not accepted in a tree file";
      return false;
    }
    if (kind == LineKind::ObjectClass) {
      if (!haveClass && !EqualsNoCase(attr.value, "top")) {
        if (!haveStructural) takeClass(attr);
        haveClass = true;
      }
    } else if (kind == LineKind::StructuralClass) {
      if (!haveStructural) takeClass(attr);
      haveStructural = true;
    } else if (kind == LineKind::Acl) {
      // A value checked lately passed everything below, and its attribute is known.
      if (!state->IsRecentValue(attr, ordinal)) {
        std::string aclFault;
        // A value standing verbatim in the text holds no NUL byte: the reader refuses such a line.
        if (!attr.verbatim && attr.value.find('\0') != std::string_view::npos) {
          aclFault = "NUL byte";
        } else if (ParseAclValueText(attr.value, &acl, nullptr, &aclFault) &&
                   acl.specialSubject.empty()) {
          state->CheckSubject(source_, attr, acl.subject, &aclFault);
        }
        if (!aclFault.empty()) {
          *faultLine = attr.line;
          *fault = "bad ACL value " + Quoted(attr.value) + ": " + aclFault;
          return false;
        }
        if (std::find(state->attrs.begin(), state->attrs.end(), acl.protectedAttrName) ==
            state->attrs.end()) {
          known_.Add(acl.protectedAttrName);
          state->attrs[state->nextAttr++ % state->attrs.size()] =
              std::string(acl.protectedAttrName);
        }
        state->Remember(source_, attr, acl, ordinal);
      }
      if (!CanKeep(attr.value.size())) return TooLarge(attr.line, faultLine, fault);
      AclSlot slot;
      slot.text = attr.verbatim ? TextRef{static_cast<std::uint32_t>(attr.valueOffset),
                                          static_cast<std::uint32_t>(attr.value.size())}
                                : Keep(attr.value);
      slot.origin = ordinal++;
      slots_.push_back(slot);
    } else if (const int held = HeldNamingType(attr.type); held >= 0) {
      // A search on CN, OU, O, C or L finds an entry by any value it holds of that attribute.
      if (held != entry.heldType || attr.value != namingValue) {
        if (!CanKeep(attr.value.size())) return TooLarge(attr.line, faultLine, fault);
        namingValues_.push_back(NamingValue{id, static_cast<std::int8_t>(held), Keep(attr.value)});
      }
    }
  }
  if (step == LdifStep::Fault) return false;
  entry.rawLength = static_cast<std::uint32_t>(record.Offset() - begin);
  entry.aclCount = static_cast<std::uint32_t>(slots_.size()) - entry.aclFirst;
  liveSlots_ += entry.aclCount;
  if (!haveClass && !haveStructural) classValue = "Top";
  if (state->lastClassId == 0xFFFFFFFFu || classValue != state->lastClass) {
    const std::string className = BaseClassName(classValue);
    auto known = std::find(classNames_.begin(), classNames_.end(), className);
    state->lastClassId = static_cast<std::uint32_t>(known - classNames_.begin());
    if (known == classNames_.end()) classNames_.push_back(className);
    state->lastClass = classValue;
  }
  entry.classId = state->lastClassId;
  entries_.push_back(entry);

  if (belowLastParent) return Attach(id, state->lastParent, hash, faultLine, fault);
  if ((inPlace ? plain.size : name.size()) == 1) return Attach(id, kRootEntry, faultLine, fault);
  if (inPlace) {
    name.clear();
    for (std::size_t i = 1; i < plain.size; ++i) {
      name.push_back(
          NameComponent{std::string(plain.parts[i].type), std::string(plain.parts[i].value)});
    }
  } else {
    name.erase(name.begin());
  }
  EntryId parent = kNoEntry;
  if (state->lastParent != kNoEntry && name == state->lastParentName) {
    state->lastParentText = parentText;
    return Attach(id, state->lastParent, faultLine, fault);
  }
  if (LookUp(name, &parent)) {
    state->lastParent = parent;
    state->lastParentName = name;
    state->lastParentText = parentText;
    return Attach(id, parent, faultLine, fault);
  }
  state->pending.push_back(LoadState::Pending{id, name});
  return true;
}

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

void TreeModel::Reserve(std::size_t textRead, std::size_t linesRead) {
  // The records are read in one pass, so the room for all the entries, their ACL values and
  // the index is reckoned from the part read so far and given once, rather than grown by
  // doubling (each step touching fresh memory). A tree whose later records are shorter grows
  // them as usual.
  const auto expected = [&](std::size_t sofar) {
    const std::uint64_t all = static_cast<std::uint64_t>(sofar) * source_.size() / textRead;
    return static_cast<std::size_t>(all + all / 8 + 64);
  };
  entries_.reserve(expected(entries_.size()));
  AdviseHugePages(entries_.data(), entries_.capacity() * sizeof(Entry));
  // An entry holds fewer ACL values than its record has lines; room for that many leaves the
  // values a run adds room to go after them, where the room is not touched until then.
  slots_.reserve(expected(linesRead - entries_.size()));
  AdviseHugePages(slots_.data(), slots_.capacity() * sizeof(AclSlot));
  std::size_t slots = index_.size();
  while (slots < 2 * entries_.capacity()) slots *= 2;
  Rehash(slots);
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

bool TreeModel::NamedBy(EntryId id, const DirName& name) const {
  // A full name typed in every component names one entry alone: no two children of a parent
  // have the same naming type and value (letters in any case), so FindBelow finds no other.
  for (const NameComponent& component : name) {
    if (!IsEntry(id) || component.type.empty()) return false;
    const Entry& e = entries_[id];
    if (!EqualsNoCase(Text(e.value), component.value) ||
        !EqualsNoCase(Text(e.type), component.type)) {
      return false;
    }
    id = e.parent;
  }
  return id == kRootEntry;
}

bool TreeModel::LookUpLoaded(const DirName& name, EntryId* id) const {
  if (name.empty()) return false;
  if (recentLookUps_.empty()) recentLookUps_.resize(kRecentSets * kRecentWays);
  if (typedNames_.empty()) typedNames_.assign(kTypedNames, kNoEntry);
  const std::size_t hash = NameHash(name);
  const std::size_t slot = NameSlot(hash);
  EntryId& typed = typedNames_[slot];
  if (typed != kNoEntry && NamedBy(typed, name)) {
    *id = typed;
    return true;
  }
  // The names asked for lately, a few ways of the set the name's hash picks.
  RecentLookUp* const set = &recentLookUps_[(slot & (kRecentSets - 1)) * kRecentWays];
  RecentLookUp* oldest = set;
  RecentLookUp* hit = nullptr;
  for (RecentLookUp* recent = set; recent != set + kRecentWays; ++recent) {
    // The same spelling has the same hash: a way of another hash holds another name.
    if (recent->used != 0 && recent->hash == hash && recent->name == name) {
      hit = recent;
      break;
    }
    if (recent->used < oldest->used) oldest = recent;
  }
  if (hit == nullptr) {
    hit = oldest;
    hit->hash = hash;
    hit->name = name;
    hit->found = kNoEntry;
    FindLoaded(name, &hit->found);
    if (hit->found != kNoEntry && NamedBy(hit->found, name)) typed = hit->found;
  }
  hit->used = ++lookUpClock_;
  if (hit->found == kNoEntry) return false;
  *id = hit->found;
  return true;
}

bool TreeModel::Finds(const DirName& name, EntryId self) const {
  // What a name matches runs from the top down through children that carry its components'
  // values. Where self matches it and is at each level the only child of its parent with its
  // value, no other entry can match it, and self is what a lookup finds.
  bool sole = true;
  EntryId at = self;
  for (const NameComponent& component : name) {
    if (!IsEntry(at)) return false;
    const Entry& e = entries_[at];
    // A name given back is mostly spelled as the tree spells it.
    const std::string_view value = Text(e.value);
    if (value != component.value && !EqualsNoCase(value, component.value)) return false;
    if (!component.type.empty() && !EqualsNoCase(Text(e.type), component.type)) return false;
    if (sole && !SoleValue(at)) sole = false;
    at = e.parent;
  }
  if (at != kRootEntry || name.empty()) return false;
  if (sole) return true;
  EntryId found = kNoEntry;
  return LookUpLoaded(name, &found) && found == self;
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
    if (!component.type.empty() && !EqualsNoCase(Text(e.type), component.type)) continue;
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

void TreeModel::ViewNameOf(EntryId id, std::vector<NamePartView>* parts, bool* alone) const {
  parts->clear();
  bool sole = true;
  for (EntryId at = id; IsEntry(at); at = entries_[at].parent) {
    const Entry& e = entries_[at];
    parts->push_back({Text(e.type), Text(e.value)});
    if (sole && !SoleValue(at)) sole = false;
  }
  *alone = sole;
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

}  // namespace larkspur
