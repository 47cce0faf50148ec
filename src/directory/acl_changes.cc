#include "directory/acl_changes.h"

#include <cstdint>

#include "directory/acl_value_text.h"
#include "directory/dn_text.h"
#include "directory/tree_compare.h"

namespace larkspur {
namespace {

// One value of the list being worked on, with what the rules compare.
struct Working {
  PlannedValue value;
  std::string attr;
  std::string special;  // canonical bracketed subject, or empty
  DirName subject;
  std::uint32_t privileges = 0;
};

bool Describe(const TreeModel& model, const PlannedValue& value, Working* out) {
  const std::string_view text = value.addedText.empty() ? model.Text(value.slot.text) : std::string_view(value.addedText);
  AclValueText parsed;
  std::string fault;
  if (!ParseAclValueText(text, &parsed, &out->subject, &fault)) return false;
  out->value = value;
  out->attr = std::string(parsed.protectedAttrName);
  out->special = std::string(parsed.specialSubject);
  out->privileges = parsed.privileges;
  return true;
}

// Returns the canonical bracketed name a change's subject stands for, or empty for an object.
std::string_view SpecialOf(const StoredAclValue& value) {
  if (!value.specialSubject.empty()) {
    const std::string_view name = SpecialSubjectName(value.specialSubject);
    // An unknown bracketed name names nothing; keep it recognisable as bracketed.
    return name.empty() ? std::string_view("[") : name;
  }
  if (value.subject.size() == 1 && value.subject[0].type.empty()) {
    return SpecialSubjectName(value.subject[0].value);
  }
  return {};
}

bool SameSubject(const Working& w, std::string_view special, const DirName& subject) {
  if (!special.empty() || !w.special.empty()) return EqualsNoCase(w.special, special);
  return SameName(w.subject, subject);
}

}  // namespace

NWDSCCODE PlanAclChanges(const TreeModel& model, EntryId id, const std::vector<AclChange>& changes,
                         std::vector<PlannedValue>* acl, std::vector<JournalChange>* journal) {
  acl->clear();
  journal->clear();
  if (!model.IsEntry(id)) return ERR_NO_SUCH_ENTRY;
  std::vector<Working> list;
  for (const AclSlot& slot : model.AclOf(id)) {
    Working w;
    if (!Describe(model, PlannedValue{slot, {}}, &w)) return ERR_FATAL;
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
          EntryId subject = 0;
          if (!model.LookUp(v.subject, &subject)) return ERR_NO_SUCH_ENTRY;
          subjectName = model.NameOf(subject);
          if (!NameToDnText(subjectName, &subjectText)) return ERR_FATAL;
        }
        if (!model.Known().IsKnown(v.protectedAttrName)) return ERR_NO_SUCH_ATTRIBUTE;
        for (const Working& w : list) {
          if (EqualsNoCase(w.attr, v.protectedAttrName) && SameSubject(w, special, subjectName) &&
              w.privileges == v.privileges) {
            return ERR_DUPLICATE_VALUE;
          }
        }
        for (const Working& w : list) {
          if (EqualsNoCase(w.attr, v.protectedAttrName) && SameSubject(w, special, subjectName)) {
            return ERR_DUPLICATE_ACL;
          }
        }
        Working added;
        added.value.addedText = FormatAclValueText(v.privileges, true, subjectText, v.protectedAttrName);
        added.attr = v.protectedAttrName;
        added.special = std::string(special);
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
        const std::string_view text =
            it->value.addedText.empty() ? model.Text(it->value.slot.text) : std::string_view(it->value.addedText);
        journal->push_back(JournalChange{AclChange::Kind::Remove, std::string(text)});
        list.erase(it);
        break;
      }
    }
  }
  for (Working& w : list) acl->push_back(std::move(w.value));
  return SUCCESSFUL;
}

void CommitAclChanges(TreeModel* model, EntryId id, const std::vector<PlannedValue>& acl) {
  std::vector<AclSlot> slots;
  slots.reserve(acl.size());
  for (const PlannedValue& value : acl) {
    if (value.addedText.empty()) {
      slots.push_back(value.slot);
    } else {
      slots.push_back(AclSlot{model->Keep(value.addedText), -1});
    }
  }
  model->SetAcl(id, slots);
}

}  // namespace larkspur
