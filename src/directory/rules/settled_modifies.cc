#include "directory/rules/settled_modifies.h"

#include <algorithm>

namespace larkspur {

ModifyTicket SettledAtStartStore::StartModify(EntryId id, const std::vector<AclChange>& changes) {
  const ModifyTicket ticket = nextTicket_++;
  settled_.emplace_back(ticket, ApplyModify(id, changes));
  return ticket;
}

NWDSCCODE SettledAtStartStore::FinishModify(ModifyTicket ticket) {
  // The newest is the one finished right after its start, the common case.
  if (!settled_.empty() && settled_.back().first == ticket) {
    const NWDSCCODE ccode = settled_.back().second;
    settled_.pop_back();
    return ccode;
  }
  // The tickets are kept in the order they were given, which is their numbers' order.
  const auto found = std::lower_bound(
      settled_.begin(), settled_.end(), ticket,
      [](const std::pair<ModifyTicket, NWDSCCODE>& kept, ModifyTicket wanted) {
        return kept.first < wanted;
      });
  if (found == settled_.end() || found->first != ticket) return ERR_INVALID_HANDLE;
  const NWDSCCODE ccode = found->second;
  settled_.erase(found);
  return ccode;
}

}  // namespace larkspur
