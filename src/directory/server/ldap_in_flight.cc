// The modifications on their way to the server. Each is planned and sent when it starts; its
// answer is taken when it, or one started after it, is finished, strictly in the order they
// started, so that every outcome is weighed as it would be one modification after the other.
// A message id means something only on the connection it was sent on: a modification whose
// connection was let go (by its own wait, or by any other request that lost the connection)
// is settled after reconnecting by reading its entry, and never sent twice.
// Modifications go over two connections, each to the one with fewer on their way: the server
// serves one connection's requests partly one at a time, and works on two side by side. The
// second is opened only when a second modification is on its way, and carries nothing else;
// when it cannot be opened, the store goes on with the one. Losing either connection settles
// the modifications that were on it and leaves the other's as they are.

#include <ldap.h>

#include <algorithm>

#include "directory/rules/tree_compare.h"
#include "directory/server/ldap_store.h"

namespace larkspur {
namespace {

// How often a modification is planned again when others changed the entry in between.
constexpr int kModifyAttempts = 8;

}  // namespace

ModifyTicket LdapStore::StartModify(EntryId id, const std::vector<AclChange>& changes) {
  InFlightModify modify;
  modify.ticket = nextTicket_++;
  modify.changes = changes;
  modify.plan.id = id;
  if (id == kRootEntry) {
    modify.done = true;
    modify.ccode = ERR_NO_SUCH_ENTRY;
  } else {
    // The plan must see the change on its way to the same entry (a removal of several values
    // of one object is several modifications of one entry).
    const LdapEntry* entry = entries_.Find(id);
    const std::string dn = entry == nullptr ? std::string() : entry->dn;
    for (auto before = inFlight_.rbegin(); before != inFlight_.rend(); ++before) {
      if (!before->done && (before->plan.id == id || (!dn.empty() && before->plan.dn == dn))) {
        ConcludeUpTo(before->ticket);
        break;
      }
    }
    Launch(&modify, false);
  }
  inFlight_.push_back(std::move(modify));
  return inFlight_.back().ticket;
}

NWDSCCODE LdapStore::FinishModify(ModifyTicket ticket) {
  const auto same = [ticket](const InFlightModify& modify) { return modify.ticket == ticket; };
  if (std::find_if(inFlight_.begin(), inFlight_.end(), same) == inFlight_.end()) {
    return ERR_INVALID_HANDLE;
  }
  ConcludeUpTo(ticket);
  const auto found = std::find_if(inFlight_.begin(), inFlight_.end(), same);
  const NWDSCCODE ccode = found->ccode;
  inFlight_.erase(found);
  return ccode;
}

void LdapStore::ConcludeUpTo(ModifyTicket ticket) {
  for (InFlightModify& modify : inFlight_) {
    if (modify.ticket > ticket) break;
    if (!modify.done) Conclude(&modify);
  }
}

void LdapStore::Launch(InFlightModify* modify, bool again) {
  const auto settle = [modify](NWDSCCODE ccode) {
    modify->done = true;
    modify->ccode = ccode;
  };
  if (Handle() == nullptr && !Reconnect()) return settle(ERR_TRANSPORT_FAILURE);
  const NWDSCCODE ccode = PlanModify(modify->plan.id, modify->changes, again, &modify->plan);
  if (ccode != SUCCESSFUL || modify->plan.edits.empty()) return settle(ccode);
  // Planning asked the server about the trustee, and may have lost the connection.
  if (Handle() == nullptr) return settle(ERR_TRANSPORT_FAILURE);
  if (betweenReadAndWrite_) betweenReadAndWrite_(modify->plan.dn);
  modify->preRead = preReads_;
  modify->channel = ChooseChannel();
  LdapConnection& over = Channel(modify->channel);
  modify->connection = over.Generation();
  modify->sendRc = SendModify(over, modify->plan, modify->plan.edits, modify->plan.classChange,
                              preReads_, &modify->messageId, &modify->asserted);
}

int LdapStore::ChooseChannel() {
  int onWay[2] = {0, 0};
  for (const InFlightModify& modify : inFlight_) {
    if (!modify.done && !IsLost(modify)) ++onWay[modify.channel];
  }
  if (onWay[0] + onWay[1] == 0) return 0;
  // Made as the first was (same settings, identity and checks). One that cannot be made is no
  // failure: the first carries the modifications alone until it is itself made again.
  if (second_.Handle() == nullptr && secondRefusedOn_ != connection_.Generation()) {
    std::string cause;
    if (!second_.Connect(&cause)) secondRefusedOn_ = connection_.Generation();
  }
  if (second_.Handle() == nullptr) return 0;
  return onWay[1] < onWay[0] ? 1 : 0;
}

bool LdapStore::IsLost(const InFlightModify& modify) const {
  if (modify.sendRc != LDAP_SUCCESS) return IsConnectionLoss(modify.sendRc);
  const LdapConnection& over = Channel(modify.channel);
  return over.Handle() == nullptr || modify.connection != over.Generation();
}

void LdapStore::Conclude(InFlightModify* modify) {
  while (!modify->done) {
    ModifyAnswer answer;
    if (modify->sendRc != LDAP_SUCCESS || IsLost(*modify)) {
      answer.rc = modify->sendRc != LDAP_SUCCESS ? modify->sendRc : LDAP_SERVER_DOWN;
    } else {
      answer = AwaitModify(Channel(modify->channel), modify->plan.dn, modify->messageId,
                           modify->preRead && !modify->asserted);
    }
    answer.asserted = modify->asserted;
    bool again = false;
    const NWDSCCODE ccode = Judge(modify, answer, &again);
    if (!again) {
      modify->done = true;
      modify->ccode = ccode;
      return;
    }
    if (++modify->attempt == kModifyAttempts) {
      // Others kept changing the entry between every read and write.
      Say(modify->plan.dn + ": others changed it between each of " +
          std::to_string(kModifyAttempts) + " reads and writes; not changed");
      modify->done = true;
      modify->ccode = ERR_FATAL;
      return;
    }
    // Planned again alone, in its place in the order: its answer is waited for at once.
    modify->sendRc = LDAP_SUCCESS;
    Launch(modify, true);
  }
}

NWDSCCODE LdapStore::SettleLost(InFlightModify* modify) {
  // The answers of every modification sent on the same connection go with it; those on the
  // other connection are still to come there.
  LdapConnection& over = Channel(modify->channel);
  if (over.Handle() != nullptr && modify->connection == over.Generation()) over.Drop();
  // The settling read goes over the store's own connection, made again when it was this one.
  if (Handle() == nullptr && !Reconnect()) {
    GiveUpOnServer();
    return ERR_TRANSPORT_FAILURE;
  }
  bool unread = false;
  const NWDSCCODE ccode = Settle(modify->plan, &unread);
  // A server that did not answer the read that settles one is not asked for the others: each
  // would wait as long again.
  if (unread) GiveUpOnServer();
  return ccode;
}

void LdapStore::GiveUpOnServer() {
  // A server the store's connection cannot reach again (or that stopped answering it) is not
  // waited on for the answers on the second one either: each would take its full time.
  if (Handle() == nullptr) second_.Drop();
  FailUnsettled();
}

void LdapStore::FailUnsettled() {
  for (InFlightModify& modify : inFlight_) {
    if (modify.done || !IsLost(modify)) continue;
    modify.done = true;
    modify.ccode = ERR_TRANSPORT_FAILURE;
  }
}

NWDSCCODE LdapStore::Settle(const ModifyPlan& plan, bool* unread) {
  LdapEntry fresh;
  const NWDSCCODE read = ReadEntry(plan.dn, &fresh);
  *unread = read == ERR_TRANSPORT_FAILURE;
  if (read != SUCCESSFUL) return ERR_TRANSPORT_FAILURE;
  bool held = true;
  for (const JournalChange& edit : plan.edits) {
    bool there = false;
    for (const std::string& text : fresh.acl) there = there || EqualsNoCase(text, edit.text);
    held = held && there == (edit.kind == AclChange::Kind::Add);
  }
  NoteProtectedNames(fresh.acl);
  LdapEntry* kept = entries_.Find(plan.id);
  if (kept != nullptr && kept->dn == plan.dn) *kept = std::move(fresh);
  return held ? SUCCESSFUL : ERR_TRANSPORT_FAILURE;
}

}  // namespace larkspur
