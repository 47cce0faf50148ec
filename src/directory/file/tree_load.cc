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

// What reading one record gathers beside its Entry, from its dn line to its end.
struct TreeModel::RecordRead {
  std::size_t begin = 0;          // offset of the record's first byte
  EntryId id = 0;                 // the entry it makes
  bool inPlace = false;           // the dn is plain and stands in the text: split in own (and
                                  // the state's plain, unless belowLastParent)
  bool belowLastParent = false;   // the dn is a plain part in front of the last parent's dn
  DnPart own;                     // the naming part of a dn in place
  TextRef dn;                     // the dn as the file spells it
  std::string_view namingValue;   // in the text, or in the state's name, for the whole record
  std::string_view parentText;    // the parent's dn as the text spells it, when in place
  std::uint32_t hash = 0;         // the entry's SlotHash below the last parent
  std::string_view classValue;    // the base class's value as the record gives it
  std::string classCopy;          // its room, where it does not stand in the text
  bool haveClass = false;         // an objectClass value other than top came
  bool haveStructural = false;    // a structuralObjectClass value came
  std::int32_t ordinal = 0;       // the place of the next ACL line among the record's
};

namespace {

// After this many entries the room for the rest is reckoned (Reserve).
constexpr std::size_t kEntriesSampled = 4096;

// A file just under 2 GiB of base64 names decodes to more text than the arena can hold.
bool TooLarge(unsigned long line, unsigned long* faultLine, std::string* fault) {
  *faultLine = line;
  *fault = "tree holds more text than the client can keep (2 GiB)";
  return false;
}

// The client escapes what a message line cannot show as it is, when it writes the line.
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
    // A parent in no record makes the entry the top of a naming context.
    EntryId parent = kNoEntry;
    if (!LookUp(p.parentName, &parent) &&
        !PlaceAbove(p.parentName, entries_[p.id].line, &parent, faultLine, fault)) {
      return false;
    }
    if (!Attach(p.id, parent, faultLine, fault)) return false;
  }
  BuildChildren();
  OrderContainers();
  return true;
}

bool TreeModel::ParseRecord(LdifRecordReader* reader, bool* firstRecord, LoadState* state,
                            unsigned long* faultLine, std::string* fault) {
  RecordRead read;
  read.begin = reader->RecordBegin();
  LdifAttribute attr;
  LdifStep step = LdifStep::End;
  if (!ReadDnLine(reader, firstRecord, &attr, &step, faultLine, fault)) return false;
  // A run of only comments, or the version line alone, is no record.
  if (step == LdifStep::End) return true;
  if (!PlaceDn(attr, state, &read, faultLine, fault)) return false;
  Entry entry;
  if (!StartEntry(attr, state, &read, &entry, faultLine, fault)) return false;
  while ((step = reader->Next(&attr, fault, faultLine)) == LdifStep::Attribute) {
    if (!ReadLine(attr, state, &read, entry, faultLine, fault)) return false;
  }
  if (step == LdifStep::Fault) return false;
  entry.rawLength = static_cast<std::uint32_t>(reader->Offset() - read.begin);
  entry.aclCount = static_cast<std::uint32_t>(slots_.size()) - entry.aclFirst;
  liveSlots_ += entry.aclCount;
  entry.classId = ClassIdOf(read, state);
  entries_.push_back(entry);
  return AttachRead(read, state, faultLine, fault);
}

bool TreeModel::ReadDnLine(LdifRecordReader* reader, bool* firstRecord, LdifAttribute* attr,
                           LdifStep* step, unsigned long* faultLine, std::string* fault) {
  *step = reader->Next(attr, fault, faultLine);
  if (*step != LdifStep::Attribute) return *step == LdifStep::End;
  const bool first = *firstRecord;
  *firstRecord = false;
  if (first && !attr->separator && EqualsNoCase(attr->type, "version")) {
    if (attr->value != "1") {
      *faultLine = attr->line;
      *fault = "unsupported LDIF version";
      return false;
    }
    *step = reader->Next(attr, fault, faultLine);
    if (*step != LdifStep::Attribute) return *step == LdifStep::End;
  }
  if (attr->separator || !IsType(attr->type, "dn")) {
    *faultLine = attr->line;
    *fault = "record does not start with \"dn:\"";
    return false;
  }
  return true;
}

bool TreeModel::PlaceDn(const LdifAttribute& attr, LoadState* state, RecordRead* read,
                        unsigned long* faultLine, std::string* fault) {
  // A plain dn that stands in the text (printable ASCII, so UTF-8) is used where it stands;
  // any other is parsed into names the model keeps. Entries of one container usually come
  // together, so the last parent found is tried first, by its dn as the text spells it: that
  // was split and checked as the end of a plain dn, so a plain part in front of it makes a
  // plain dn too, and only that part is read.
  std::size_t parentAt = 0;
  read->belowLastParent = attr.verbatim && !state->lastParentText.empty() &&
                          SplitPlainRdn(attr.value, &read->own, &parentAt) &&
                          attr.value.substr(parentAt) == state->lastParentText;
  read->inPlace =
      read->belowLastParent || (attr.verbatim && SplitPlainDn(attr.value, &state->plain));
  if (read->inPlace && !read->belowLastParent) read->own = state->plain.parts[0];
  std::string dnFault;
  if (!read->inPlace &&
      (!IsValidUtf8(attr.value) || !DnTextToName(attr.value, &state->name, &dnFault))) {
    *faultLine = attr.line;
    *fault =
        "bad dn " + Quoted(attr.value) + " (" + (dnFault.empty() ? "not UTF-8" : dnFault) + ")";
    return false;
  }
  return true;
}

bool TreeModel::StartEntry(const LdifAttribute& attr, LoadState* state, RecordRead* read,
                           Entry* entry, unsigned long* faultLine, std::string* fault) {
  // Room for the dn and its naming type and value.
  if (!CanKeep(2 * attr.value.size())) return TooLarge(attr.line, faultLine, fault);
  // The entry's own DN, checked above, is the subject of many of its ACL values; it is kept
  // apart from the others so that theirs stay remembered from entry to entry.
  state->ownDn = {};
  if (attr.verbatim) {
    read->dn = TextRef{static_cast<std::uint32_t>(attr.valueOffset),
                       static_cast<std::uint32_t>(attr.value.size())};
    state->ownDn = Text(read->dn);
  } else {
    read->dn = Keep(attr.value);
  }
  if (entries_.size() >= kNoEntry) {
    *faultLine = attr.line;
    *fault = "too many entries";
    return false;
  }
  read->id = static_cast<EntryId>(entries_.size());
  entry->rawBegin = read->begin;
  entry->line = static_cast<std::uint32_t>(attr.line);
  entry->dn = read->dn;
  if (read->inPlace) {
    entry->type = InText(read->own.type);
    entry->value = InText(read->own.value);
    read->namingValue = read->own.value;
  } else {
    entry->type = Keep(state->name[0].type);
    entry->value = Keep(state->name[0].value);
    read->namingValue = state->name[0].value;
  }
  entry->heldType = static_cast<std::int8_t>(HeldNamingType(Text(entry->type)));
  entry->aclFirst = static_cast<std::uint32_t>(slots_.size());
  // Else the last parent is tried by its name. The entry goes into the index once its lines are
  // read; where its parent is the last one, its place there is fetched meanwhile.
  if (read->belowLastParent) {
    read->hash = SlotHash(state->lastParent, read->namingValue);
    __builtin_prefetch(&index_[read->hash & (index_.size() - 1)]);
  } else if (read->inPlace && state->plain.size > 1) {
    const PlainDn& plain = state->plain;
    read->parentText = Text(read->dn).substr(
        static_cast<std::size_t>(plain.parts[1].type.data() - plain.parts[0].type.data()));
  }
  return true;
}

bool TreeModel::ReadLine(const LdifAttribute& attr, LoadState* state, RecordRead* read,
                         const Entry& entry, unsigned long* faultLine, std::string* fault) {
  if (attr.separator) {
    *faultLine = attr.line;
    *fault = "\"-\" line in an entry";
    return false;
  }
  switch (KindOf(attr.type)) {
    case LineKind::Dn:
      *faultLine = attr.line;
      *fault = "second \"dn:\" in one record";
      return false;
    case LineKind::ChangeType:
      *faultLine = attr.line;
      *fault = "change records are not accepted in a tree file";
      return false;
    case LineKind::ObjectClass:
      if (!read->haveClass && !EqualsNoCase(attr.value, "top")) {
        if (!read->haveStructural) TakeClass(attr, read);
        read->haveClass = true;
      }
      return true;
    case LineKind::StructuralClass:
      if (!read->haveStructural) TakeClass(attr, read);
      read->haveStructural = true;
      return true;
    case LineKind::Acl:
      return ReadAclLine(attr, state, read, faultLine, fault);
    case LineKind::Other:
      break;
  }
  if (const int held = HeldNamingType(attr.type); held >= 0) {
    // A search on CN, OU, O, C or L finds an entry by any value it holds of that attribute.
    if (held != entry.heldType || attr.value != read->namingValue) {
      if (!CanKeep(attr.value.size())) return TooLarge(attr.line, faultLine, fault);
      namingValues_.push_back(
          NamingValue{read->id, static_cast<std::int8_t>(held), Keep(attr.value)});
    }
  }
  return true;
}

void TreeModel::TakeClass(const LdifAttribute& attr, RecordRead* read) const {
  // A value that stands in the text is kept as a view of it; the reader's next line may
  // overwrite any other.
  if (attr.verbatim) {
    read->classValue = source_.substr(attr.valueOffset, attr.value.size());
  } else {
    read->classCopy.assign(attr.value);
    read->classValue = read->classCopy;
  }
}

bool TreeModel::ReadAclLine(const LdifAttribute& attr, LoadState* state, RecordRead* read,
                            unsigned long* faultLine, std::string* fault) {
  // A value checked lately passed everything below, and its attribute is known.
  if (!state->IsRecentValue(attr, read->ordinal)) {
    AclValueText acl;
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
      state->attrs[state->nextAttr++ % state->attrs.size()] = std::string(acl.protectedAttrName);
    }
    state->Remember(source_, attr, acl, read->ordinal);
  }
  if (!CanKeep(attr.value.size())) return TooLarge(attr.line, faultLine, fault);
  AclSlot slot;
  slot.text = attr.verbatim ? TextRef{static_cast<std::uint32_t>(attr.valueOffset),
                                      static_cast<std::uint32_t>(attr.value.size())}
                            : Keep(attr.value);
  slot.origin = read->ordinal++;
  slots_.push_back(slot);
  return true;
}

std::uint32_t TreeModel::ClassIdOf(RecordRead& read, LoadState* state) {
  // The base class is the structural class: the entry says which, or its first class but top.
  if (!read.haveClass && !read.haveStructural) read.classValue = "Top";
  if (state->lastClassId == 0xFFFFFFFFu || read.classValue != state->lastClass) {
    const std::string className = BaseClassName(read.classValue);
    auto known = std::find(classNames_.begin(), classNames_.end(), className);
    state->lastClassId = static_cast<std::uint32_t>(known - classNames_.begin());
    if (known == classNames_.end()) classNames_.push_back(className);
    state->lastClass = read.classValue;
  }
  return state->lastClassId;
}

bool TreeModel::AttachRead(const RecordRead& read, LoadState* state, unsigned long* faultLine,
                           std::string* fault) {
  const EntryId id = read.id;
  const PlainDn& plain = state->plain;
  DirName& name = state->name;
  if (read.belowLastParent) return Attach(id, state->lastParent, read.hash, faultLine, fault);
  if ((read.inPlace ? plain.size : name.size()) == 1) {
    return Attach(id, kRootEntry, faultLine, fault);
  }
  if (read.inPlace) {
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
    state->lastParentText = read.parentText;
    return Attach(id, state->lastParent, faultLine, fault);
  }
  if (LookUp(name, &parent)) {
    state->lastParent = parent;
    state->lastParentName = name;
    state->lastParentText = read.parentText;
    return Attach(id, parent, faultLine, fault);
  }
  state->pending.push_back(LoadState::Pending{id, name});
  return true;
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

}  // namespace larkspur
