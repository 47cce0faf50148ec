#include "directory/file/tree_model.h"

#include "directory/rules/dn_text.h"

#include <algorithm>

namespace larkspur {

// An export of a directory (slapcat, ldapsearch of a suffix) starts at its suffix, whose
// components above it are in no record, as a server names its naming contexts without entries
// above them. Those components become containers of their own, as on a server: base class Top,
// no ACL, no change, never written.
bool TreeModel::PlaceAbove(const DirName& name, std::uint32_t line, EntryId* parent,
                           unsigned long* faultLine, std::string* fault) {
  EntryId at = kRootEntry;
  for (std::size_t size = 1; size <= name.size(); ++size) {
    const DirName above(name.end() - static_cast<std::ptrdiff_t>(size), name.end());
    EntryId found = kNoEntry;
    if (LookUp(above, &found)) {
      at = found;
      continue;
    }
    std::string dn;
    const NameComponent& own = above.front();
    if (!NameToDnText(above, &dn) || !CanKeep(dn.size() + own.type.size() + own.value.size())) {
      *faultLine = line;
      *fault = "the name above the entry cannot be kept";
      return false;
    }
    if (entries_.size() >= kNoEntry) {
      *faultLine = line;
      *fault = "too many entries";
      return false;
    }
    Entry container;
    container.line = line;
    container.dn = Keep(dn);
    container.type = Keep(own.type);
    container.value = Keep(own.value);
    container.heldType = static_cast<std::int8_t>(HeldNamingType(own.type));
    container.container = true;
    container.aclFirst = static_cast<std::uint32_t>(slots_.size());
    auto top = std::find(classNames_.begin(), classNames_.end(), "Top");
    container.classId = static_cast<std::uint32_t>(top - classNames_.begin());
    if (top == classNames_.end()) classNames_.emplace_back("Top");
    const EntryId id = static_cast<EntryId>(entries_.size());
    entries_.push_back(container);
    if (!Attach(id, at, faultLine, fault)) return false;
    at = id;
  }
  *parent = at;
  return true;
}

bool TreeModel::InFileOrder(EntryId a, EntryId b) const {
  const Entry& ea = entries_[a];
  const Entry& eb = entries_[b];
  if (ea.rawBegin != eb.rawBegin) return ea.rawBegin < eb.rawBegin;
  // Only containers share the place of the entry they come before; the outer one first.
  if (ea.container != eb.container) return ea.container;
  for (EntryId up = eb.parent; IsEntry(up); up = entries_[up].parent) {
    if (up == a) return true;
  }
  return false;
}

void TreeModel::OrderContainers() {
  std::size_t containers = 0;
  for (const Entry& e : entries_) containers += e.container ? 1 : 0;
  if (containers == 0) return;
  // Entries come in file order before the containers; the first one below a container, its
  // own place in the file, is where it goes. Each container holds an entry of the file.
  const EntryId inFile = static_cast<EntryId>(entries_.size() - containers);
  // Once an entry above was passed, everything above it was placed by an entry before.
  std::vector<bool> passed(entries_.size(), false);
  for (EntryId id = 0; id < inFile; ++id) {
    for (EntryId up = entries_[id].parent; IsEntry(up) && !passed[up]; up = entries_[up].parent) {
      if (entries_[up].container) entries_[up].rawBegin = entries_[id].rawBegin;
      passed[up] = true;
    }
  }
  const auto inOrder = [this](EntryId a, EntryId b) { return InFileOrder(a, b); };
  fileOrder_.resize(entries_.size());
  for (EntryId id = 0; id < entries_.size(); ++id) fileOrder_[id] = id;
  std::sort(fileOrder_.begin(), fileOrder_.end(), inOrder);
  for (std::size_t i = 0; i + 1 < childStart_.size(); ++i) {
    std::sort(childList_.begin() + childStart_[i], childList_.begin() + childStart_[i + 1],
              inOrder);
  }
}

}  // namespace larkspur
