#include "directory/file/tree_acl.h"

namespace larkspur {
namespace {

// The ACL rules' questions, answered from the tree in memory. The trustee of one grant after
// another is looked up once: entries never change their names while the model holds them.
class ModelRules final : public AclRuleDirectory {
 public:
  ModelRules(const TreeModel& model, EntryPlan::Subject* last, EntryPlan::Attribute* attribute)
      : model_(model), last_(*last), attribute_(*attribute) {}
  NWDSCCODE FindSubject(const DirName& subject, DirName* name, std::string* dnText) override {
    if (!last_.held || last_.asked != subject) {
      EntryId id = 0;
      // A container above a naming context is no entry that could be a trustee.
      if (!model_.LookUp(subject, &id) || model_.IsContainerAbove(id)) return ERR_NO_SUCH_ENTRY;
      last_.held = false;
      last_.asked = subject;
      last_.name = model_.NameOf(id);
      // The subject is written as the subject's own dn spells it, blanks and escapes kept.
      last_.dnText.assign(model_.DnTextOf(id));
      last_.held = true;
    }
    // The room the name goes to often holds it from the plan before.
    if (*name != last_.name) *name = last_.name;
    *dnText = last_.dnText;
    return SUCCESSFUL;
  }
  // The attributes a model knows are those of the tree it was read from.
  bool IsKnownAttribute(std::string_view name) override {
    if (!attribute_.held || attribute_.name != name) {
      attribute_.held = false;
      attribute_.known = model_.Known().IsKnown(name);
      attribute_.name.assign(name);
      attribute_.held = true;
    }
    return attribute_.known;
  }

 private:
  const TreeModel& model_;
  EntryPlan::Subject& last_;
  EntryPlan::Attribute& attribute_;
};

}  // namespace

NWDSCCODE PlanEntryChanges(const TreeModel& model, EntryId id, const std::vector<AclChange>& changes,
                           EntryPlan* plan) {
  // A container above a naming context is in no record: it cannot be changed, as on a server.
  if (model.IsContainerAbove(id)) return ERR_NO_SUCH_ENTRY;
  model.AclOf(id, &plan->slots);
  plan->current.clear();
  for (const AclSlot& slot : plan->slots) plan->current.push_back(model.Text(slot.text));
  ModelRules rules(model, &plan->subject, &plan->attribute);
  // Every value the model holds was checked when it was read or made.
  return PlanCheckedAclChanges(plan->current, changes, rules, &plan->acl, &plan->edits,
                               &plan->room);
}

void ForgetSubject(EntryPlan* plan) {
  plan->subject.held = false;
  plan->attribute.held = false;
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
