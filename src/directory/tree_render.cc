#include "directory/tree_model.h"

#include "directory/ldif_reader.h"
#include "directory/ldif_writer.h"
#include "directory/tree_compare.h"

#include <algorithm>

namespace larkspur {

std::vector<AclSlot> TreeModel::AclOf(EntryId id) const {
  std::vector<AclSlot> slots;
  AclOf(id, &slots);
  return slots;
}

void TreeModel::AclOf(EntryId id, std::vector<AclSlot>* slots) const {
  const Entry& e = entries_[id];
  slots->assign(slots_.begin() + e.aclFirst, slots_.begin() + e.aclFirst + e.aclCount);
}

void TreeModel::SetAcl(EntryId id, const std::vector<AclSlot>& slots) {
  Entry& e = entries_[id];
  liveSlots_ = liveSlots_ - e.aclCount + slots.size();
  if (slots.size() <= e.aclCount) {
    std::copy(slots.begin(), slots.end(), slots_.begin() + e.aclFirst);
  } else {
    e.aclFirst = static_cast<std::uint32_t>(slots_.size());
    slots_.insert(slots_.end(), slots.begin(), slots.end());
  }
  e.aclCount = static_cast<std::uint32_t>(slots.size());
  if (!e.changed) ++changedCount_;
  e.changed = true;
  // Lists that outgrew their place leave their old slots behind; reclaim them now and then.
  if (slots_.size() > 2 * liveSlots_ + 4096) CompactSlots();
}

void TreeModel::CompactSlots() {
  std::vector<AclSlot> compact;
  compact.reserve(liveSlots_);
  for (Entry& e : entries_) {
    const std::uint32_t first = static_cast<std::uint32_t>(compact.size());
    compact.insert(compact.end(), slots_.begin() + e.aclFirst,
                   slots_.begin() + e.aclFirst + e.aclCount);
    e.aclFirst = first;
  }
  slots_.swap(compact);
}

void TreeModel::RenderEntry(const Entry& entry, std::string* out) const {
  const std::size_t begin = entry.rawBegin;
  const std::size_t end = begin + entry.rawLength;
  std::vector<bool> kept;
  std::vector<std::string_view> added;
  for (std::uint32_t i = 0; i < entry.aclCount; ++i) {
    const AclSlot& slot = slots_[entry.aclFirst + i];
    if (slot.origin < 0) {
      added.push_back(Text(slot.text));
    } else {
      if (kept.size() <= static_cast<std::size_t>(slot.origin)) kept.resize(slot.origin + 1, false);
      kept[slot.origin] = true;
    }
  }
  // Lines the entry had stay as written; removed ACL lines are left out, and added values go
  // after the last ACL line it had, or at its end.
  out->reserve(entry.rawLength + added.size() * 80);
  LdifRecordReader record(source_, LdifRecordSpan{begin, end, 1});
  LdifAttribute attr;
  std::string fault;
  unsigned long faultLine = 0;
  std::size_t pos = begin;
  std::size_t insertAt = std::string::npos;
  std::size_t ordinal = 0;
  while (record.Next(&attr, &fault, &faultLine) == LdifStep::Attribute) {
    if (attr.separator || !EqualsNoCase(attr.type, "ACL")) continue;
    out->append(source_, pos, attr.rawBegin - pos);
    if (ordinal < kept.size() && kept[ordinal])
      out->append(source_, attr.rawBegin, attr.rawEnd - attr.rawBegin);
    ++ordinal;
    pos = attr.rawEnd;
    insertAt = out->size();
  }
  out->append(source_, pos, end - pos);
  if (added.empty()) return;
  if (insertAt == std::string::npos) insertAt = out->size();
  const std::size_t firstNewline = source_.find('\n', begin);
  const std::string_view lineEnd = (firstNewline != std::string::npos && firstNewline > begin &&
                                    source_[firstNewline - 1] == '\r')
                                       ? "\r\n"
                                       : "\n";
  std::string lines;
  if (insertAt > 0 && (*out)[insertAt - 1] != '\n') lines.append(lineEnd);
  for (std::string_view value : added) AppendLdifLine(&lines, "ACL", value, lineEnd);
  out->insert(insertAt, lines);
}

}  // namespace larkspur
