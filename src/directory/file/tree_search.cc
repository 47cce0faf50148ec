#include "directory/file/tree_model.h"

#include "directory/rules/dn_text.h"
#include "directory/rules/tree_compare.h"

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
        // The walk goes down the children in file order, so it follows the file where each
        // container comes before what it holds; children may come before their parents, and
        // then the walk is sorted afterwards.
        std::vector<EntryId> stack{base};
        while (!stack.empty()) {
          const EntryId id = stack.back();
          stack.pop_back();
          candidates.push_back(id);
          stack.insert(stack.end(), childList_.rbegin() + (childList_.size() - childStart_[id + 1]),
                       childList_.rbegin() + (childList_.size() - childStart_[id]));
        }
        if (!std::is_sorted(candidates.begin(), candidates.end())) {
          std::sort(candidates.begin(), candidates.end());
        }
      }
      break;
  }
  if (matches.empty()) {
    found->swap(candidates);
    return;
  }
  // The NDS naming type of each comparison, or -1 when it names another attribute.
  std::vector<int> matchTypes;
  for (const ValueMatch& m : matches) matchTypes.push_back(NdsNamingType(m.attribute));
  const bool anyNamingType =
      std::any_of(matchTypes.begin(), matchTypes.end(), [](int type) { return type >= 0; });
  for (EntryId id : candidates) {
    const Entry& e = entries_[id];
    bool hit = false;
    // The naming value first: a search mostly matches it, and the entry's other values are
    // looked for only when it does not.
    for (std::size_t k = 0; k < matches.size() && !hit; ++k) {
      const ValueMatch& m = matches[k];
      const int type = matchTypes[k];
      // Another attribute can only be matched by the naming value of an entry named by it.
      const bool named = type >= 0 ? e.heldType == type : EqualsNoCase(m.attribute, Text(e.type));
      hit = named && MatchesPattern(m.pattern, Text(e.value));
    }
    if (!hit && anyNamingType) {
      const auto values =
          std::equal_range(namingValues_.begin(), namingValues_.end(), NamingValue{id, -1, {}},
                           [](const NamingValue& a, const NamingValue& b) { return a.id < b.id; });
      for (std::size_t k = 0; k < matches.size() && !hit; ++k) {
        const int type = matchTypes[k];
        for (auto v = values.first; v != values.second && !hit && type >= 0; ++v) {
          hit = v->type == type && MatchesPattern(matches[k].pattern, Text(v->value));
        }
      }
    }
    if (hit) found->push_back(id);
  }
}

}  // namespace larkspur
