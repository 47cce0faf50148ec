#pragma once

#include <deque>
#include <utility>
#include <vector>

#include "directory/rules/tree_store.h"

namespace larkspur {

/// A store that settles every modification when it starts (a tree file applies and syncs it
/// at once): each start keeps its code for its finish, and finishing one finishes nothing else,
/// as those started before it are settled already.
class SettledAtStartStore : public TreeStore {
 public:
  ModifyTicket StartModify(EntryId id, const std::vector<AclChange>& changes) final;
  NWDSCCODE FinishModify(ModifyTicket ticket) final;
  // Nothing is gained by sending ahead of a modification that is settled when it starts.
  std::uint32_t ModifiesAhead() const final { return 1; }

 protected:
  /// Applies the changes at once and returns what Modify returns.
  virtual NWDSCCODE ApplyModify(EntryId id, const std::vector<AclChange>& changes) = 0;

 private:
  // The codes of the modifications not yet finished, oldest first; a run finishes each one
  // right after it starts, or keeps a few on their way, so the line stays short.
  std::deque<std::pair<ModifyTicket, NWDSCCODE>> settled_;
  ModifyTicket nextTicket_ = 1;
};

}  // namespace larkspur
