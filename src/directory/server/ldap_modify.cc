// The store's modification path: plan on the entry as last read, send one modify, and take
// what the server did into the entry as kept once its answer comes (ldap_in_flight.cc keeps
// the modifications on their way). Others may change the entry between the read and the write;
// the server tells it by a failed assertion on the change stamp (slapd), by the entry as it was
// just before the change (the pre-read control, 389 Directory Server), or by refusing a value
// that is no longer there or is there already. Then the entry is set right and the request
// planned again on the entry as it now is, a bounded number of times.

#include <ldap.h>

#include <algorithm>
#include <array>

#include "directory/rules/acl_value_text.h"
#include "directory/rules/tree_compare.h"
#include "directory/server/ldap_filter.h"
#include "directory/server/ldap_store.h"

namespace larkspur {
namespace {

bool HasAdd(const std::vector<JournalChange>& edits) {
  for (const JournalChange& edit : edits) {
    if (edit.kind == AclChange::Kind::Add) return true;
  }
  return false;
}

// True when a and b hold the same texts, in any order.
bool SameTexts(std::vector<std::string> a, std::vector<std::string> b) {
  if (a.size() != b.size()) return false;
  const auto folded = [](const std::string& text) {
    std::string key;
    for (char c : text) key += FoldLetter(c);
    return key;
  };
  for (std::string& text : a) text = folded(text);
  for (std::string& text : b) text = folded(text);
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  return a == b;
}

bool SameEdits(const std::vector<JournalChange>& a, const std::vector<JournalChange>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].kind != b[i].kind || !EqualsNoCase(a[i].text, b[i].text)) return false;
  }
  return true;
}

bool SameTrusteeAndAttribute(const StoredAclValue& a, const StoredAclValue& b) {
  return EqualsNoCase(a.protectedAttrName, b.protectedAttrName) &&
         EqualsNoCase(a.specialSubject, b.specialSubject) && SameName(a.subject, b.subject);
}

// A replacement is a value removed right before one of the same trustee and attribute is added
// (what a grant that clears the rights first asks). Planned again on values others changed, it
// goes for the value the trustee holds there now, or adds only when the trustee holds none.
std::vector<AclChange> ReplacementsOnValues(const std::vector<AclChange>& changes,
                                            const std::vector<std::string>& texts) {
  std::vector<AclChange> request;
  for (std::size_t i = 0; i < changes.size(); ++i) {
    const bool replaced = changes[i].kind == AclChange::Kind::Remove && i + 1 < changes.size() &&
                          changes[i + 1].kind == AclChange::Kind::Add &&
                          SameTrusteeAndAttribute(changes[i].value, changes[i + 1].value);
    if (!replaced) {
      request.push_back(changes[i]);
      continue;
    }
    for (const std::string& text : texts) {
      StoredAclValue held;
      if (ParseStoredAclValue(text, &held) && SameTrusteeAndAttribute(held, changes[i].value)) {
        request.push_back(AclChange{AclChange::Kind::Remove, std::move(held)});
        break;
      }
    }
  }
  return request;
}

// The modify operation's list: the class comes before the values it allows, and goes after them.
struct ModList {
  ModList(const std::vector<JournalChange>& edits, std::string aclAttribute, bool classAdded,
          bool classRemoved)
      : attribute(std::move(aclAttribute)),
        values(edits.size() + 1),
        valueLists(edits.size() + 1),
        mods(edits.size() + 1) {
    const std::size_t last = edits.size();
    values[last] = berval{aclClass.size(), aclClass.data()};
    valueLists[last] = {&values[last], nullptr};
    mods[last].mod_op = (classAdded ? LDAP_MOD_ADD : LDAP_MOD_DELETE) | LDAP_MOD_BVALUES;
    mods[last].mod_type = objectClass.data();
    mods[last].mod_bvalues = valueLists[last].data();
    if (classAdded) list.push_back(&mods[last]);
    for (std::size_t i = 0; i < edits.size(); ++i) {
      const bool add = edits[i].kind == AclChange::Kind::Add;
      values[i] = berval{edits[i].text.size(), const_cast<char*>(edits[i].text.data())};
      valueLists[i] = {&values[i], nullptr};
      mods[i].mod_op = (add ? LDAP_MOD_ADD : LDAP_MOD_DELETE) | LDAP_MOD_BVALUES;
      mods[i].mod_type = attribute.data();
      mods[i].mod_bvalues = valueLists[i].data();
      list.push_back(&mods[i]);
    }
    if (classRemoved) list.push_back(&mods[last]);
    list.push_back(nullptr);
  }
  std::string attribute;
  std::string objectClass = "objectClass";
  std::string aclClass = kAclClass;
  std::vector<berval> values;
  std::vector<std::array<berval*, 2>> valueLists;
  std::vector<LDAPMod> mods;
  std::vector<LDAPMod*> list;
};

// The edits that take edits back, in the order that undoes them.
std::vector<JournalChange> Undoing(const std::vector<JournalChange>& edits) {
  std::vector<JournalChange> undo;
  for (auto edit = edits.rbegin(); edit != edits.rend(); ++edit) {
    const bool added = edit->kind == AclChange::Kind::Add;
    undo.push_back(JournalChange{added ? AclChange::Kind::Remove : AclChange::Kind::Add,
                                 edit->text});
  }
  return undo;
}

}  // namespace

// Plans the changes on the entry as last read, from its well-formed values: one that does not
// parse is no value the rules can weigh, and the modification leaves it as it is.
NWDSCCODE LdapStore::PlanModify(EntryId id, const std::vector<AclChange>& changes, bool again,
                                ModifyPlan* plan) {
  // An entry planned on before and forgotten since (later objects were looked up meanwhile) is
  // read again by its DN.
  if (entries_.Find(id) == nullptr && !plan->dn.empty()) {
    LdapEntry fresh;
    const NWDSCCODE ccode = ReadEntry(plan->dn, &fresh);
    if (ccode != SUCCESSFUL) return ccode;
    id = KeepEntry(std::move(fresh));
  }
  LdapEntry* entry = nullptr;
  NWDSCCODE ccode = LoadedEntry(id, &entry);
  if (ccode != SUCCESSFUL) return ccode;
  if (entry->container) return ERR_NO_SUCH_ENTRY;
  // Looking the trustee up below may make room for other entries: the plan keeps its copies.
  plan->id = id;
  plan->dn = entry->dn;
  plan->changeStamp = entry->changeStamp;
  plan->acl = entry->acl;
  plan->hasAclClass = entry->hasAclClass;
  plan->before.clear();
  for (const std::string& text : plan->acl) {
    StoredAclValue value;
    if (ParseStoredAclValue(text, &value)) plan->before.push_back(text);
  }
  const std::vector<std::string_view> current(plan->before.begin(), plan->before.end());
  ccode = PlanAclChanges(current, again ? ReplacementsOnValues(changes, plan->before) : changes,
                         *this, &plan->planned, &plan->edits);
  if (ccode != SUCCESSFUL) return ccode;
  plan->classChange = ClassChangeOf(*plan);
  return SUCCESSFUL;
}

// The first value of an entry brings the class that allows ACL values; the last one removed
// takes it away again, when the entry holds no value the client could not read (the class
// allows nothing but ACL values).
ClassChange LdapStore::ClassChangeOf(const ModifyPlan& plan) const {
  if (HasAdd(plan.edits)) {
    return hasAclClass_ && !plan.hasAclClass ? ClassChange::Add : ClassChange::None;
  }
  const bool emptied = plan.planned.empty() && plan.acl.size() == plan.before.size();
  return emptied && plan.hasAclClass ? ClassChange::Remove : ClassChange::None;
}

// Sends one modify operation with the edits and the class change, without waiting for its
// answer. With the assertion control, the change applies only to the entry as it was read;
// with preRead, the answer brings the entry as it was just before the change. A write to a
// server that reads nothing gives up after the connection's network timeout.
int LdapStore::SendModify(LdapConnection& over, const ModifyPlan& plan,
                          const std::vector<JournalChange>& edits, ClassChange classChange,
                          bool preRead, int* messageId, bool* asserted) {
  ModList mods(edits, Settings().aclAttribute, classChange == ClassChange::Add,
               classChange == ClassChange::Remove);
  *asserted = false;
  LDAP* ld = over.Handle();
  if (ld == nullptr) return LDAP_SERVER_DOWN;
  std::vector<LDAPControl*> controls;
  *asserted = assertions_ && !plan.changeStamp.empty();
  if (*asserted) {
    std::string filter = "(entryCSN=" + EscapeFilterValue(plan.changeStamp, false) + ")";
    LDAPControl* assertion = nullptr;
    const int rc = ldap_create_assertion_control(ld, filter.data(), 1, &assertion);
    if (rc != LDAP_SUCCESS) return rc;
    controls.push_back(assertion);
  } else if (preRead) {
    LDAPControl* read = MakePreReadControl(Settings().aclAttribute);
    if (read == nullptr) return LDAP_NO_MEMORY;
    controls.push_back(read);
  }
  controls.push_back(nullptr);
  const int rc =
      ldap_modify_ext(ld, plan.dn.c_str(), mods.list.data(), controls.data(), nullptr, messageId);
  for (LDAPControl* control : controls) {
    if (control != nullptr) ldap_control_free(control);
  }
  return rc;
}

// Waits for the answer of the modify sent with the message id; libldap keeps the answers of
// other ids that come first for their own turn.
ModifyAnswer LdapStore::AwaitModify(LdapConnection& over, const std::string& dn, int messageId,
                                     bool preRead) {
  ModifyAnswer answer;
  answer.rc = LDAP_SERVER_DOWN;
  LDAP* ld = over.Handle();
  if (ld == nullptr) return answer;
  answer.rc = LDAP_SUCCESS;
  DeadlineGuard& guard = over.Guard();
  const std::string waited = "no answer to a modification of \"" + dn + "\" within " +
                             std::to_string(kOperationTimeout.count()) + " s";
  LDAPMessage* result = nullptr;
  {
    // A modification is not cut short by a stop signal: its answer settles what happened.
    ArmedDeadline deadline(&guard, kOperationTimeout, waited, false);
    timeval limit{kOperationTimeout.count(), 0};
    const int type = ldap_result(ld, messageId, LDAP_MSG_ALL, &limit, &result);
    if (type == 0) answer.rc = LDAP_TIMEOUT;
    if (type < 0) {
      ldap_get_option(ld, LDAP_OPT_RESULT_CODE, &answer.rc);
      if (answer.rc == LDAP_SUCCESS) answer.rc = LDAP_SERVER_DOWN;
    }
  }
  if (result != nullptr) ReadModifyResult(ld, result, preRead, &answer);
  if (!guard.Fired().empty() || answer.rc == LDAP_TIMEOUT) Say(waited);
  return answer;
}

// Reads the modify's result (freeing it): its code, the server's text, and the entry as it was
// before the change when the pre-read control was sent.
void LdapStore::ReadModifyResult(LDAP* ld, LDAPMessage* result, bool preRead,
                                 ModifyAnswer* answer) {
  int code = LDAP_SUCCESS;
  char* text = nullptr;
  LDAPControl** given = nullptr;
  const int rc = ldap_parse_result(ld, result, &code, nullptr, &text, nullptr, &given, 1);
  answer->rc = rc == LDAP_SUCCESS ? code : rc;
  if (text != nullptr) answer->diagnostic = text;
  ldap_memfree(text);
  answer->preReadGiven =
      answer->rc == LDAP_SUCCESS && preRead &&
      ReadPreReadState(given, Settings().aclAttribute, kAclClass, &answer->preRead);
  ldap_controls_free(given);
}

// Takes the modification into the entry as kept, when it is still kept: the values as
// planned, the class as the modification changed it.
void LdapStore::TakeModified(const ModifyPlan& plan) {
  std::vector<std::string> now;
  for (const PlannedValue& value : plan.planned) {
    now.push_back(value.kept >= 0 ? plan.before[static_cast<std::size_t>(value.kept)]
                                  : value.addedText);
  }
  NoteProtectedNames(now);
  LdapEntry* entry = entries_.Find(plan.id);
  if (entry == nullptr || entry->dn != plan.dn) return;
  entry->acl = std::move(now);
  if (plan.classChange != ClassChange::None) {
    entry->hasAclClass = plan.classChange == ClassChange::Add;
  }
  // The change stamp is new: the next change reads the entry again.
  entry->loaded = false;
}

NWDSCCODE LdapStore::SetRight(const ModifyPlan& plan, const std::vector<AclChange>& changes,
                              const PreReadState& real, bool* again) {
  *again = false;
  std::vector<std::string> parsed;
  for (const std::string& text : real.acl) {
    StoredAclValue value;
    if (ParseStoredAclValue(text, &value)) parsed.push_back(text);
  }
  const std::vector<std::string_view> current(parsed.begin(), parsed.end());
  std::vector<PlannedValue> planned;
  std::vector<JournalChange> edits;
  const NWDSCCODE ccode = PlanAclChanges(current, ReplacementsOnValues(changes, parsed), *this,
                                         &planned, &edits);
  // The entry is read again before the next change, whatever happens here.
  if (LdapEntry* entry = entries_.Find(plan.id)) entry->loaded = false;
  if (ccode == SUCCESSFUL && SameEdits(edits, plan.edits)) return SUCCESSFUL;
  // The rules would have refused the change, or planned another, on the entry as the server
  // held it: the change is taken back, at once.
  const ClassChange undoClass = plan.classChange == ClassChange::Add      ? ClassChange::Remove
                                : plan.classChange == ClassChange::Remove ? ClassChange::Add
                                                                          : ClassChange::None;
  int messageId = -1;
  bool asserted = false;
  int rc = SendModify(connection_, plan, Undoing(plan.edits), undoClass, false, &messageId,
                      &asserted);
  if (rc == LDAP_SUCCESS) rc = AwaitModify(connection_, plan.dn, messageId, false).rc;
  if (rc != LDAP_SUCCESS) {
    Say(plan.dn + ": a change others made at the same moment could not be set right: " +
        ldap_err2string(rc));
    return IsConnectionLoss(rc) ? ERR_TRANSPORT_FAILURE : ERR_FATAL;
  }
  *again = ccode == SUCCESSFUL;
  return ccode;
}

void LdapStore::SayRefusal(const ModifyPlan& plan, const ModifyAnswer& answer, NWDSCCODE ccode) {
  if (ccode == ERR_NO_ACCESS && !accessSaid_) {
    accessSaid_ = true;
    std::string identity = Settings().bindDn;
    if (identity.empty()) {
      // The identity SASL EXTERNAL gave, as the server names it.
      berval* authzid = nullptr;
      if (Handle() != nullptr && ldap_whoami_s(Handle(), &authzid, nullptr, nullptr) == LDAP_SUCCESS &&
          authzid != nullptr && authzid->bv_len > 0) {
        identity = std::string(authzid->bv_val, authzid->bv_len);
      }
      ber_bvfree(authzid);
      if (identity.empty()) identity = "the anonymous identity";
    }
    const std::string what = plan.classChange == ClassChange::None
                                 ? Settings().aclAttribute
                                 : Settings().aclAttribute + " or objectClass";
    Say(identity + " may not write " + what + " of " + plan.dn +
        " (the bound identity needs write access to " + Settings().aclAttribute +
        " and objectClass)");
  } else if (ccode == ERR_FATAL) {
    Say(plan.dn + ": the server refused the modification: " + ldap_err2string(answer.rc) +
        (answer.diagnostic.empty() ? "" : " (" + answer.diagnostic + ")"));
  }
}

NWDSCCODE LdapStore::Judge(InFlightModify* modify, const ModifyAnswer& answer, bool* again) {
  *again = false;
  const ModifyPlan& plan = modify->plan;
  if (answer.rc == LDAP_SUCCESS) {
    if (answer.preReadGiven && (!SameTexts(answer.preRead.acl, plan.acl) ||
                                answer.preRead.hasAclClass != plan.hasAclClass)) {
      return SetRight(plan, modify->changes, answer.preRead, again);
    }
    TakeModified(plan);
    return SUCCESSFUL;
  }
  // The answer is lost: only the entry as the server holds it now tells what happened.
  if (IsConnectionLoss(answer.rc)) return SettleLost(modify);
  // Without the assertion, a value gone or there already, or a class that still allows (or
  // does not yet allow) values, is what a change made in between looks like.
  const bool raced = answer.rc == LDAP_ASSERTION_FAILED ||
                     (!answer.asserted && (answer.rc == LDAP_TYPE_OR_VALUE_EXISTS ||
                                           answer.rc == LDAP_NO_SUCH_ATTRIBUTE ||
                                           (answer.rc == LDAP_OBJECT_CLASS_VIOLATION &&
                                            plan.classChange != ClassChange::None)));
  if (!raced) {
    bool removal = false;
    for (const AclChange& change : modify->changes) {
      removal = removal || change.kind == AclChange::Kind::Remove;
    }
    const NWDSCCODE ccode = CodeOfLdapResult(answer.rc, removal);
    SayRefusal(plan, answer, ccode);
    return ccode;
  }
  if (LdapEntry* entry = entries_.Find(plan.id)) entry->loaded = false;
  *again = true;
  return SUCCESSFUL;
}

}  // namespace larkspur
