#include "directory/acl_changes.h"

#include "directory/acl_value_text.h"
#include "directory/dn_text.h"
#include "directory/nds_name.h"
#include "directory/tree_compare.h"

#include <cstdint>

namespace larkspur {
namespace {

// One value of the list being worked on, with what the rules compare: views into the value's
// text, or into the change that adds it. The subject's DN is parsed only when a rule needs it.
struct Working {
  PlannedValue value;
  std::string_view attr;
  std::string_view special;      // canonical bracketed subject, or empty
  std::string_view subjectText;  // the subject's DN, when not special
  bool parsed = false;           // subject holds subjectText parsed
  DirName subject;
  std::uint32_t privileges = 0;
};

// Returns the text form of a value, whether the entry has it or the change adds it.
std::string_view TextOf(const std::vector<std::string_view>& current, const PlannedValue& value) {
  return value.kept >= 0 ? current[static_cast<std::size_t>(value.kept)]
                         : std::string_view(value.addedText);
}

bool Describe(const std::vector<std::string_view>& current, const PlannedValue& value,
              Working* out) {
  AclValueText parsed;
  std::string fault;
  if (!ParseAclValueText(TextOf(current, value), &parsed, nullptr, &fault)) return false;
  out->value = value;
  out->attr = parsed.protectedAttrName;
  out->special = parsed.specialSubject;
  if (out->special.empty()) out->subjectText = parsed.subject;
  out->privileges = parsed.privileges;
  return true;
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

bool SameSubject(Working& w, std::string_view special, const DirName& subject) {
  if (!special.empty() || !w.special.empty()) return EqualsNoCase(w.special, special);
  if (!w.parsed) {
    std::string fault;
    DnTextToName(w.subjectText, &w.subject, &fault);
    w.parsed = true;
  }
  return SameName(w.subject, subject);
}

}  // namespace

NWDSCCODE PlanAclChanges(const std::vector<std::string_view>& current,
                         const std::vector<AclChange>& changes, AclRuleDirectory& directory,
                         std::vector<PlannedValue>* acl, std::vector<JournalChange>* journal) {
  acl->clear();
  journal->clear();
  std::vector<Working> list;
  list.reserve(current.size() + changes.size());
  for (std::size_t i = 0; i < current.size(); ++i) {
    Working w;
    if (!Describe(current, PlannedValue{static_cast<std::int32_t>(i), {}}, &w)) return ERR_FATAL;
    list.push_back(std::move(w));
  }
  for (const AclChange& change : changes) {
    const StoredAclValue& v = change.value;
    const std::string_view special = SpecialOf(v);
    switch (change.kind) {
      case AclChange::Kind::Add: {
        DirName subjectName;
        std::string subjectText;
        if (!special.empty()) {
          if (special == "[") return ERR_NO_SUCH_ENTRY;
          subjectText = std::string(special);
        } else {
          const NWDSCCODE ccode = directory.FindSubject(v.subject, &subjectName, &subjectText);
          if (ccode != SUCCESSFUL) return ccode;
        }
        if (!directory.IsKnownAttribute(v.protectedAttrName)) return ERR_NO_SUCH_ATTRIBUTE;
        // The same value again outranks another value of the same trustee and attribute.
        bool sameTrustee = false;
        for (Working& w : list) {
          if (!EqualsNoCase(w.attr, v.protectedAttrName) || !SameSubject(w, special, subjectName)) {
            continue;
          }
          if (w.privileges == v.privileges) return ERR_DUPLICATE_VALUE;
          sameTrustee = true;
        }
        if (sameTrustee) return ERR_DUPLICATE_ACL;
        Working added;
        added.value.addedText =
            FormatAclValueText(v.privileges, true, subjectText, v.protectedAttrName);
        added.attr = v.protectedAttrName;
        added.special = special;
        // Its subject is compared by the name found, never by the text.
        added.parsed = true;
        added.subject = std::move(subjectName);
        added.privileges = v.privileges;
        journal->push_back(JournalChange{AclChange::Kind::Add, added.value.addedText});
        list.push_back(std::move(added));
        break;
      }
      case AclChange::Kind::Remove: {
        auto it = list.begin();
        for (; it != list.end(); ++it) {
          if (EqualsNoCase(it->attr, v.protectedAttrName) && it->privileges == v.privileges &&
              SameSubject(*it, special, v.subject)) {
            break;
          }
        }
        if (it == list.end()) return ERR_NO_SUCH_VALUE;
        journal->push_back(
            JournalChange{AclChange::Kind::Remove, std::string(TextOf(current, it->value))});
        list.erase(it);
        break;
      }
    }
  }
  for (Working& w : list) acl->push_back(std::move(w.value));
  return SUCCESSFUL;
}

}  // namespace larkspur
