/*
 * Finds entries in two steps: the scope yields candidate ids, then the matches keep those with a
 * naming value that fits at least one of them. Children are read as ranges of childList_ bounded
 * by childStart_, so both must agree with entries_ before a search.
 */
#include "directory/tree_model.h"

#include "directory/tree_compare.h"

#include <algorithm>

namespace larkspur {

void TreeModel::Search(EntryId base, SearchScope scope, const std::vector<ValueMatch>& matches,
                       std::vector<EntryId>* found) const {
  found->clear();
  const std::size_t root = entries_.size();
  std::vector<EntryId> candidates;
  switch (scope) {
    case SearchScope::Base:
      if (IsEntry(base)) candidates.push_back(base);
      break;
    case SearchScope::Subordinates: {
      // The root has no place in entries_, so its children use the slot after the last entry: with
      // 5 entries, childStart_[5] up to childStart_[6].
      const std::size_t at = base == kRootEntry ? root : base;
      candidates.assign(childList_.begin() + childStart_[at],
                        childList_.begin() + childStart_[at + 1]);
      break;
    }
    case SearchScope::Subtree:
      if (base == kRootEntry) {
        candidates.resize(entries_.size());
        for (EntryId id = 0; id < entries_.size(); ++id) candidates[id] = id;
      } else {
        // Children may come before their parents in the file, so the walk is sorted afterwards.
        std::vector<EntryId> stack{base};
        while (!stack.empty()) {
          const EntryId id = stack.back();
          stack.pop_back();
          candidates.push_back(id);
          stack.insert(stack.end(), childList_.begin() + childStart_[id],
                       childList_.begin() + childStart_[id + 1]);
        }
        std::sort(candidates.begin(), candidates.end());
      }
      break;
  }
  // Without matches nothing is filtered, and the whole scope is the answer.
  if (matches.empty()) {
    found->swap(candidates);
    return;
  }
  for (EntryId id : candidates) {
    const Entry& e = entries_[id];
    const std::string_view type = Text(e.type);
    bool hit = false;
    for (const ValueMatch& m : matches) {
      if (!EqualsNoCase(m.attribute, type)) continue;
      if (MatchesPattern(m.pattern, Text(e.value))) {
        hit = true;
        break;
      }
      // Needs extraNames_ sorted by id: bisection finds the entry's first pair, and the loop reads
      // on while the id stays the same. These values are tried only when the attribute equals the
      // entry's own type.
      auto extra = std::lower_bound(extraNames_.begin(), extraNames_.end(), id,
                                    [](const auto& item, EntryId key) { return item.first < key; });
      for (; extra != extraNames_.end() && extra->first == id && !hit; ++extra) {
        hit = MatchesPattern(m.pattern, Text(extra->second));
      }
      if (hit) break;
    }
    if (hit) found->push_back(id);
  }
}

}  // namespace larkspur
