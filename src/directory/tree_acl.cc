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
                           EntryPlan* plan) {
  model.AclOf(id, &plan->slots);
  plan->current.clear();
  for (const AclSlot& slot : plan->slots) plan->current.push_back(model.Text(slot.text));
  ModelRules rules(model);
  // Every value the model holds was checked when it was read or made.
  return PlanCheckedAclChanges(plan->current, changes, rules, &plan->acl, &plan->edits);
}

bool HasRoomFor(const TreeModel& model, const EntryPlan& plan) {
  std::size_t bytes = 0;
  for (const PlannedValue& value : plan.acl) bytes += value.addedText.size();
  return model.CanKeep(bytes);
}

void CommitAclChanges(TreeModel* model, EntryId id, EntryPlan* plan) {
  plan->kept.clear();
  for (const PlannedValue& value : plan->acl) {
    if (value.kept >= 0) {
      plan->kept.push_back(plan->slots[static_cast<std::size_t>(value.kept)]);
    } else {
      plan->kept.push_back(AclSlot{model->Keep(value.addedText), -1});
    }
  }
  model->SetAcl(id, plan->kept);
}

}  // namespace larkspur
