#include "directory/tree_model.h"

#include "directory/ldif_writer.h"

#include <algorithm>

namespace larkspur {
namespace {

// Returns where the logical line at pos ends: past its line end and every continuation line
// (one that starts with a space) after it, or at end.
std::size_t NextLogicalLine(std::string_view text, std::size_t pos, std::size_t end) {
  while (pos < end) {
    const std::size_t newline = text.find('\n', pos);
    if (newline == std::string_view::npos || newline + 1 >= end) return end;
    pos = newline + 1;
    if (text[pos] != ' ') return pos;
  }
  return end;
}

// Returns true when the logical line [begin, end) is an attribute line of type ACL: its text,
// unfolded, starts with "ACL:" in any case. A comment starts with '#' and so never is one.
bool IsAclLine(std::string_view text, std::size_t begin, std::size_t end) {
  static constexpr std::string_view kType = "acl:";
  std::size_t matched = 0;
  for (std::size_t pos = begin; pos < end && matched < kType.size();) {
    char c = text[pos];
    // A line end followed by a space is a fold: the unfolded text goes on after the space.
    if (c == '\r' || c == '\n') {
      const std::size_t newline = text.find('\n', pos);
      if (newline == std::string_view::npos || newline + 1 >= end || text[newline + 1] != ' ') {
        return false;
      }
      pos = newline + 2;
      continue;
    }
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kType[matched]) return false;
    ++matched;
    ++pos;
  }
  return matched == kType.size();
}

// Returns true when a dn writer leaves a naming type as it is.
bool IsPlainType(std::string_view type) {
  if (type.empty()) return false;
  for (char c : type) {
    if (!(c >= 'A' && c <= 'Z') && !(c >= 'a' && c <= 'z') && !(c >= '0' && c <= '9') &&
        c != '-') {
      return false;
    }
  }
  return true;
}

// Returns true when a dn writer escapes nothing of a naming value: no special character, no
// byte outside plain ASCII, no blank at either end.
bool IsPlainValue(std::string_view value) {
  if (value.empty() || value.front() == ' ' || value.back() == ' ') return false;
  for (char c : value) {
    if (!(c >= 'A' && c <= 'Z') && !(c >= 'a' && c <= 'z') && !(c >= '0' && c <= '9') &&
        c != '-' && c != '.' && c != '_' && c != ' ') {
      return false;
    }
  }
  return true;
}

}  // namespace

std::string_view TreeModel::PlainDnOf(EntryId id) const {
  const Entry& entry = entries_[id];
  const std::string_view dn = Text(entry.dn);
  const std::string_view type = Text(entry.type);
  const std::string_view value = Text(entry.value);
  if (!IsPlainType(type) || !IsPlainValue(value)) return {};
  const std::size_t own = type.size() + 1 + value.size();
  if (dn.size() < own || dn.compare(0, type.size(), type) != 0 || dn[type.size()] != '=' ||
      dn.compare(type.size() + 1, value.size(), value) != 0) {
    return {};
  }
  if (!IsEntry(entry.parent)) return dn.size() == own ? dn : std::string_view();
  if (dn.size() == own || dn[own] != ',') return {};
  // The parents are spelled just so when they are spelled as the parent's own dn and that is
  // plain; entries of one parent come one after another, so the parent proven last is kept.
  if (entry.parent != plainParent_) {
    if (PlainDnOf(entry.parent).empty()) return {};
    plainParent_ = entry.parent;
  }
  return dn.substr(own + 1) == Text(entries_[entry.parent].dn) ? dn : std::string_view();
}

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

void TreeModel::RenderEntry(const Entry& entry, std::vector<std::uint8_t>* kept,
                            std::string* out) const {
  const std::size_t begin = entry.rawBegin;
  const std::size_t end = begin + entry.rawLength;
  // Which of the ACL lines as read stay; added values are written after them.
  kept->clear();
  bool added = false;
  for (std::uint32_t i = 0; i < entry.aclCount; ++i) {
    const AclSlot& slot = slots_[entry.aclFirst + i];
    if (slot.origin < 0) {
      added = true;
      continue;
    }
    const std::size_t ordinal = static_cast<std::size_t>(slot.origin);
    if (kept->size() <= ordinal) kept->resize(ordinal + 1, 0);
    (*kept)[ordinal] = 1;
  }
  // Lines the entry had stay as written; removed ACL lines are left out, and added values go
  // after the last ACL line it had, or at its end. The entry was read whole when the tree was
  // loaded, so only where each line ends and whether it is an ACL line is looked at here.
  const std::string_view text(source_);
  std::size_t pos = begin;
  std::size_t insertAt = std::string::npos;
  std::size_t ordinal = 0;
  for (std::size_t line = begin; line < end;) {
    const std::size_t next = NextLogicalLine(text, line, end);
    if (IsAclLine(text, line, next)) {
      out->append(text.substr(pos, line - pos));
      if (ordinal < kept->size() && (*kept)[ordinal] != 0) {
        out->append(text.substr(line, next - line));
      }
      ++ordinal;
      pos = next;
      insertAt = out->size();
    }
    line = next;
  }
  out->append(text.substr(pos, end - pos));
  if (!added) return;
  if (insertAt == std::string::npos) insertAt = out->size();
  const std::size_t firstNewline = text.find('\n', begin);
  const bool crlf = firstNewline != std::string_view::npos && firstNewline > begin &&
                    text[firstNewline - 1] == '\r';
  const std::string_view lineEnd = crlf ? "\r\n" : "\n";
  // The added lines are written at the end and turned into their place.
  const std::size_t written = out->size();
  if (insertAt > 0 && (*out)[insertAt - 1] != '\n') out->append(lineEnd);
  for (std::uint32_t i = 0; i < entry.aclCount; ++i) {
    const AclSlot& slot = slots_[entry.aclFirst + i];
    if (slot.origin < 0) AppendLdifLine(out, "ACL", Text(slot.text), lineEnd);
  }
  std::rotate(out->begin() + static_cast<std::ptrdiff_t>(insertAt),
              out->begin() + static_cast<std::ptrdiff_t>(written), out->end());
}

}  // namespace larkspur
