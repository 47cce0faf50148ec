#include "directory/tree_acl.h"

namespace larkspur {
namespace {

// The ACL rules' questions, answered from the tree in memory.
class ModelRules final : public AclRuleDirectory {
 public:
  explicit ModelRules(const TreeModel& model) : model_(model) {}
  NWDSCCODE FindSubject(const DirName& subject, DirName* name, std::string* dnText) override {
    EntryId id = 0;
    if (!model_.LookUp(subject, &id)) return ERR_NO_SUCH_ENTRY;
    *name = model_.NameOf(id);
    // The subject is written as the subject's own dn spells it, blanks and escapes kept.
    *dnText = std::string(model_.DnTextOf(id));
    return SUCCESSFUL;
  }
  bool IsKnownAttribute(std::string_view name) override { return model_.Known().IsKnown(name); }

 private:
  const TreeModel& model_;
};

}  // namespace

NWDSCCODE PlanEntryChanges(const TreeModel& model, EntryId id, const std::vector<AclChange>& changes,
                           std::vector<AclSlot>* slots, std::vector<PlannedValue>* acl,
                           std::vector<JournalChange>* texts) {
  *slots = model.AclOf(id);
  std::vector<std::string_view> current;
  current.reserve(slots->size());
  for (const AclSlot& slot : *slots) current.push_back(model.Text(slot.text));
  ModelRules rules(model);
  return PlanAclChanges(current, changes, rules, acl, texts);
}

bool HasRoomFor(const TreeModel& model, const std::vector<PlannedValue>& acl) {
  std::size_t bytes = 0;
  for (const PlannedValue& value : acl) bytes += value.addedText.size();
  return model.CanKeep(bytes);
}

void CommitAclChanges(TreeModel* model, EntryId id, const std::vector<AclSlot>& slots,
                      const std::vector<PlannedValue>& acl) {
  std::vector<AclSlot> kept;
  kept.reserve(acl.size());
  for (const PlannedValue& value : acl) {
    if (value.kept >= 0) {
      kept.push_back(slots[static_cast<std::size_t>(value.kept)]);
    } else {
      kept.push_back(AclSlot{model->Keep(value.addedText), -1});
    }
  }
  model->SetAcl(id, kept);
}

}  // namespace larkspur
