#include "directory/rules/acl_changes.h"

#include "directory/rules/acl_value_text.h"
#include "directory/rules/dn_text.h"
#include "directory/rules/nds_name.h"
#include "directory/rules/tree_compare.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace larkspur {

// One value of the list being worked on, with what the rules compare: views into the value's
// text, or into the change that adds it. The subject's DN is parsed only when a rule needs it.
struct AclPlanRoom::Working {
  PlannedValue value;
  std::string_view attr;         // set once described, or for values not known to be checked
  std::string_view special;      // canonical bracketed subject, or empty
  std::string_view subjectText;  // the subject's DN, when not special
  bool described = false;        // privileges, special and subjectText are set
  bool parsed = false;           // subject holds subjectText parsed
  DirName subject;               // what it holds otherwise is only room
  std::uint32_t privileges = 0;
};

AclPlanRoom::AclPlanRoom() = default;
AclPlanRoom::~AclPlanRoom() = default;

namespace {

using Working = AclPlanRoom::Working;

// EqualsNoCase, for texts that are mostly spelled alike when equal: those are compared whole.
bool SameNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && (a == b || EqualsNoCase(a, b));
}

// Returns the text form of a value, whether the entry has it or the change adds it.
std::string_view TextOf(const std::vector<std::string_view>& current, const PlannedValue& value) {
  return value.kept >= 0 ? current[static_cast<std::size_t>(value.kept)]
                         : std::string_view(value.addedText);
}

// Splits the text of a value the entry has; false when it is no valid ACL value.
bool Describe(const std::vector<std::string_view>& current, Working* w) {
  AclValueText parsed;
  std::string fault;
  if (!ParseAclValueText(TextOf(current, w->value), &parsed, nullptr, &fault)) return false;
  w->attr = parsed.protectedAttrName;
  w->special = parsed.specialSubject;
  if (w->special.empty()) w->subjectText = parsed.subject;
  w->privileges = parsed.privileges;
  w->described = true;
  return true;
}

// Splits the text of a value the entry has that is known to be well formed, as
// SplitCheckedAclValue splits it, its attribute name (what follows the last '#') found already.
void DescribeChecked(const std::vector<std::string_view>& current, Working* w) {
  const std::string_view text = TextOf(current, w->value);
  const std::size_t last = text.size() - w->attr.size() - 1;
  // The privileges' digits and the scope hold no '#'.
  const std::size_t first = text.find('#');
  const std::size_t second = text.find('#', first + 1);
  std::uint32_t privileges = 0;
  for (std::size_t i = 0; i < first; ++i) {
    privileges = privileges * 10 + static_cast<std::uint32_t>(text[i] - '0');
  }
  w->privileges = privileges;
  const std::string_view subject = text.substr(second + 1, last - second - 1);
  w->special = {};
  if (!subject.empty() && subject.front() == '[') w->special = StandardBracketedName(subject);
  if (w->special.empty()) w->subjectText = subject;
  w->described = true;
}

// Splits a value's text further than its attribute name, as one known to be well formed
// (checked) or checking it. False, with fault set, for a value that does not split.
bool DescribeAny(const std::vector<std::string_view>& current, bool checked, Working* w,
                 bool* fault) {
  if (checked) {
    DescribeChecked(current, w);
    return true;
  }
  *fault = !Describe(current, w);
  return !*fault;
}

// Returns true when a value is of the attribute; a value is split further only then. False
// too, with fault set, for a value that does not split. A checked value not split yet is of it
// when its text ends in '#' and the name (the attribute name being whatever follows the last
// '#', a name holding one is that of no checked value: plainAttr is false for it).
inline bool OfAttribute(const std::vector<std::string_view>& current, bool checked, Working* w,
                        std::string_view attr, bool plainAttr, bool* fault) {
  if (checked && !w->described) {
    // Not described, the value is one the entry has.
    const std::string_view text = current[static_cast<std::size_t>(w->value.kept)];
    if (!plainAttr || text.size() <= attr.size()) return false;
    const std::size_t at = text.size() - attr.size();
    if (text[at - 1] != '#' || !SameNoCase(text.substr(at), attr)) return false;
    w->attr = text.substr(at);
    DescribeChecked(current, w);
    return true;
  }
  if (!SameNoCase(w->attr, attr)) return false;
  return w->described || DescribeAny(current, checked, w, fault);
}

// Returns the canonical bracketed name a change's subject stands for, or empty for an object.
std::string_view SpecialOf(const StoredAclValue& value) {
  if (!value.specialSubject.empty()) {
    const std::string_view name = StandardBracketedName(value.specialSubject);
    // An unknown bracketed name names nothing; keep it recognisable as bracketed.
    return name.empty() ? std::string_view("[") : name;
  }
  if (value.subject.size() == 1 && value.subject[0].type.empty()) {
    return StandardBracketedName(value.subject[0].value);
  }
  return {};
}

// Compares a DN split where it stands (SplitPlainDn) with a name as SameName compares the
// parsed DN with it.
bool SamePlainDn(const PlainDn& dn, const DirName& name) {
  if (dn.size != name.size()) return false;
  for (std::size_t i = 0; i < dn.size; ++i) {
    if (!SameNoCase(dn.parts[i].value, name[i].value)) return false;
    if (!name[i].type.empty() && !SameNoCase(dn.parts[i].type, name[i].type)) return false;
  }
  return true;
}

// Compares a value's subject with a change's. A DN that needs no unescaping is compared where
// it stands; the outcome for the text and name compared last is kept, since the values of one
// entry after another name the same trustee the same way for the same change.
bool SameSubject(Working& w, std::string_view special, const DirName& subject,
                 AclPlanRoom* room) {
  if (!special.empty() || !w.special.empty()) return EqualsNoCase(w.special, special);
  if (w.parsed) return SameName(w.subject, subject);
  AclPlanRoom::Compared& last = room->compared;
  if (last.held && last.dnText == w.subjectText && last.name == subject) {
    return last.same;
  }
  bool same = false;
  if (SplitPlainDn(w.subjectText, &room->plain)) {
    same = SamePlainDn(room->plain, subject);
  } else {
    std::string fault;
    DnTextToName(w.subjectText, &w.subject, &fault);
    w.parsed = true;
    same = SameName(w.subject, subject);
  }
  last.held = false;
  last.dnText.assign(w.subjectText);
  last.name = subject;
  last.same = same;
  last.held = true;
  return same;
}

// The list of values being worked on: the room's places, used again from the first one.
class WorkingList {
 public:
  explicit WorkingList(std::vector<Working>* places) : places_(*places) {}
  std::size_t size() const { return size_; }
  Working& operator[](std::size_t i) { return places_[i]; }
  // Returns the place after the list, as a Working made afresh would be (its subject's room
  // kept), without adding it: the list's own places stay where they are until TakeNext adds it.
  Working& Next() {
    if (size_ == places_.size()) return places_.emplace_back();
    Working& w = places_[size_];
    w.value.kept = -1;
    w.value.addedText.clear();
    w.attr = w.special = w.subjectText = {};
    w.described = w.parsed = false;
    w.privileges = 0;
    return w;
  }
  void TakeNext() { ++size_; }
  // Returns a new place at the end, as a Working made afresh would be.
  Working& Add() {
    Working& w = Next();
    TakeNext();
    return w;
  }
  // Takes a place out of the list; the others keep their order, and its room goes to the end.
  void Remove(std::size_t i) {
    std::rotate(places_.begin() + static_cast<std::ptrdiff_t>(i),
                places_.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                places_.begin() + static_cast<std::ptrdiff_t>(size_));
    --size_;
  }

 private:
  std::vector<Working>& places_;
  std::size_t size_ = 0;
};

// The changes as they are written down, in the room the list had.
class EditList {
 public:
  explicit EditList(std::vector<JournalChange>* edits) : edits_(*edits) {}
  ~EditList() { edits_.resize(size_); }
  void Add(AclChange::Kind kind, std::string_view text) {
    if (size_ == edits_.size()) edits_.emplace_back();
    JournalChange& edit = edits_[size_++];
    edit.kind = kind;
    edit.text.assign(text);
  }

 private:
  std::vector<JournalChange>& edits_;
  std::size_t size_ = 0;
};

// One plan's work: the values the entry has as a working list, each change applied to it in
// turn, the changes written down as they are made.
class Planner {
 public:
  Planner(const std::vector<std::string_view>& current, bool checked,
          AclRuleDirectory& directory, std::vector<JournalChange>* journal, AclPlanRoom* room)
      : current_(current),
        checked_(checked),
        directory_(directory),
        room_(*room),
        list_(&room->list),
        edits_(journal) {}

  // Puts the entry's values in the list; ERR_FATAL when one of them is no valid ACL value.
  NWDSCCODE Begin() {
    for (std::size_t i = 0; i < current_.size(); ++i) {
      Working& w = list_.Add();
      w.value.kept = static_cast<std::int32_t>(i);
      // A checked value is looked at only when a change asks for its attribute.
      if (!checked_ && !Describe(current_, &w)) return ERR_FATAL;
    }
    return SUCCESSFUL;
  }

  // Applies one change to the list; returns 0 or the rule it breaks.
  NWDSCCODE Apply(const AclChange& change) {
    const StoredAclValue& v = change.value;
    const std::string_view special = SpecialOf(v);
    const bool plainAttr = v.protectedAttrName.find('#') == std::string::npos;
    switch (change.kind) {
      case AclChange::Kind::Add:
        return Add(v, special, plainAttr);
      case AclChange::Kind::Remove:
        return Remove(v, special, plainAttr);
    }
    return ERR_FATAL;
  }

  // Moves the values to the new list; an added one's text is handed over, and what the list
  // held there goes to the list's room.
  void HandOver(std::vector<PlannedValue>* acl) {
    acl->resize(list_.size());
    for (std::size_t i = 0; i < list_.size(); ++i) {
      PlannedValue& to = (*acl)[i];
      PlannedValue& from = list_[i].value;
      to.kept = from.kept;
      if (from.kept >= 0) {
        to.addedText.clear();
      } else {
        to.addedText.swap(from.addedText);
      }
    }
  }

 private:
  NWDSCCODE Add(const StoredAclValue& v, std::string_view special, bool plainAttr) {
    // The value's place takes the subject's name as it is found.
    Working& added = list_.Next();
    std::string& subjectText = room_.subjectText;
    if (!special.empty()) {
      if (special == "[") return ERR_NO_SUCH_ENTRY;
      added.subject.clear();
      subjectText.assign(special);
    } else {
      const NWDSCCODE ccode = directory_.FindSubject(v.subject, &added.subject, &subjectText);
      if (ccode != SUCCESSFUL) return ccode;
    }
    if (!directory_.IsKnownAttribute(v.protectedAttrName)) return ERR_NO_SUCH_ATTRIBUTE;
    const NWDSCCODE ccode = CheckNewTrustee(v, special, plainAttr, added.subject);
    if (ccode != SUCCESSFUL) return ccode;
    added.value.addedText.assign(FormattedText(v, subjectText));
    added.attr = v.protectedAttrName;
    added.special = special;
    added.described = true;
    // Its subject is compared by the name found, never by the text.
    added.parsed = true;
    added.privileges = v.privileges;
    list_.TakeNext();
    edits_.Add(AclChange::Kind::Add, added.value.addedText);
    return SUCCESSFUL;
  }

  // Returns 0 when the list holds no value of the trustee for the attribute: the same value
  // again outranks another value of the same trustee and attribute.
  NWDSCCODE CheckNewTrustee(const StoredAclValue& v, std::string_view special, bool plainAttr,
                            const DirName& subjectName) {
    bool fault = false;
    bool sameTrustee = false;
    for (std::size_t i = 0; i < list_.size(); ++i) {
      Working& w = list_[i];
      if (!OfAttribute(current_, checked_, &w, v.protectedAttrName, plainAttr, &fault) ||
          !SameSubject(w, special, subjectName, &room_)) {
        if (fault) return ERR_FATAL;
        continue;
      }
      if (w.privileges == v.privileges) return ERR_DUPLICATE_VALUE;
      sameTrustee = true;
    }
    return sameTrustee ? ERR_DUPLICATE_ACL : SUCCESSFUL;
  }

  // Returns the text of an added value. Entry after entry adds the same value: the text made
  // last serves again.
  const std::string& FormattedText(const StoredAclValue& v, const std::string& subjectText) {
    AclPlanRoom::Formatted& made = room_.formatted;
    if (!made.held || made.privileges != v.privileges || made.subjectText != subjectText ||
        made.attr != v.protectedAttrName) {
      made.held = false;
      FormatAclValueText(v.privileges, true, subjectText, v.protectedAttrName, &made.text);
      made.privileges = v.privileges;
      made.subjectText.assign(subjectText);
      made.attr.assign(v.protectedAttrName);
      made.held = true;
    }
    return made.text;
  }

  NWDSCCODE Remove(const StoredAclValue& v, std::string_view special, bool plainAttr) {
    bool fault = false;
    for (std::size_t i = 0; i < list_.size(); ++i) {
      Working& w = list_[i];
      if (OfAttribute(current_, checked_, &w, v.protectedAttrName, plainAttr, &fault) &&
          w.privileges == v.privileges && SameSubject(w, special, v.subject, &room_)) {
        edits_.Add(AclChange::Kind::Remove, TextOf(current_, w.value));
        list_.Remove(i);
        return SUCCESSFUL;
      }
      if (fault) return ERR_FATAL;
    }
    return ERR_NO_SUCH_VALUE;
  }

  const std::vector<std::string_view>& current_;  // the texts of the values the entry has
  const bool checked_;                            // they are known to be well formed
  AclRuleDirectory& directory_;
  AclPlanRoom& room_;
  WorkingList list_;
  EditList edits_;
};

NWDSCCODE Plan(const std::vector<std::string_view>& current, bool checked,
               const std::vector<AclChange>& changes, AclRuleDirectory& directory,
               std::vector<PlannedValue>* acl, std::vector<JournalChange>* journal,
               AclPlanRoom* room) {
  Planner planner(current, checked, directory, journal, room);
  NWDSCCODE ccode = planner.Begin();
  for (std::size_t i = 0; ccode == SUCCESSFUL && i < changes.size(); ++i) {
    ccode = planner.Apply(changes[i]);
  }
  if (ccode == SUCCESSFUL) planner.HandOver(acl);
  return ccode;
}

// A plan that breaks a rule leaves no new list.
NWDSCCODE Planned(NWDSCCODE ccode, std::vector<PlannedValue>* acl) {
  if (ccode != SUCCESSFUL) acl->clear();
  return ccode;
}

}  // namespace

NWDSCCODE PlanAclChanges(const std::vector<std::string_view>& current,
                         const std::vector<AclChange>& changes, AclRuleDirectory& directory,
                         std::vector<PlannedValue>* acl, std::vector<JournalChange>* journal) {
  AclPlanRoom room;
  journal->clear();
  return Planned(Plan(current, false, changes, directory, acl, journal, &room), acl);
}

NWDSCCODE PlanCheckedAclChanges(const std::vector<std::string_view>& current,
                                const std::vector<AclChange>& changes,
                                AclRuleDirectory& directory, std::vector<PlannedValue>* acl,
                                std::vector<JournalChange>* journal) {
  AclPlanRoom room;
  journal->clear();
  return Planned(Plan(current, true, changes, directory, acl, journal, &room), acl);
}

NWDSCCODE PlanCheckedAclChanges(const std::vector<std::string_view>& current,
                                const std::vector<AclChange>& changes,
                                AclRuleDirectory& directory, std::vector<PlannedValue>* acl,
                                std::vector<JournalChange>* journal, AclPlanRoom* room) {
  return Planned(Plan(current, true, changes, directory, acl, journal, room), acl);
}

}  // namespace larkspur
