#include "directory/file/tree_model.h"

#include "directory/file/ldif_writer.h"

#include <algorithm>
#include <array>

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

// The bytes a dn writer leaves as they are in a naming type, and in a naming value but at either
// end: a table, since each modification asks for its entry's dn.
template <typename Test>
constexpr std::array<bool, 256> ByteTable(Test test) {
  std::array<bool, 256> table{};
  for (int c = 0; c < 256; ++c) table[c] = test(static_cast<char>(c));
  return table;
}
constexpr bool IsPlainTypeByte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}
constexpr std::array<bool, 256> kPlainTypeBytes = ByteTable(IsPlainTypeByte);
constexpr std::array<bool, 256> kPlainValueBytes =
    ByteTable([](char c) { return IsPlainTypeByte(c) || c == '.' || c == '_' || c == ' '; });

// Returns true when all of text is bytes of a table.
bool AllIn(const std::array<bool, 256>& table, std::string_view text) {
  for (char c : text) {
    if (!table[static_cast<unsigned char>(c)]) return false;
  }
  return true;
}

// Returns true when a dn writer leaves a naming type as it is.
bool IsPlainType(std::string_view type) { return !type.empty() && AllIn(kPlainTypeBytes, type); }

// Returns true when a dn writer escapes nothing of a naming value: no special character, no
// byte outside plain ASCII, no blank at either end.
bool IsPlainValue(std::string_view value) {
  return !value.empty() && value.front() != ' ' && value.back() != ' ' &&
         AllIn(kPlainValueBytes, value);
}

}  // namespace

std::string_view TreeModel::PlainDnOf(EntryId id) const {
  const Entry& entry = entries_[id];
  const std::string_view dn = Text(entry.dn);
  const std::string_view type = Text(entry.type);
  const std::string_view value = Text(entry.value);
  if (!IsPlainType(type) || !IsPlainValue(value)) return {};
  if (dn.compare(0, type.size(), type) != 0) return {};
  std::size_t pos = type.size();
  if (pos >= dn.size() || dn[pos] != '=') return {};
  ++pos;
  if (dn.compare(pos, value.size(), value) != 0) return {};
  pos += value.size();
  if (!IsEntry(entry.parent)) return pos == dn.size() ? dn : std::string_view();
  if (pos >= dn.size() || dn[pos] != ',') return {};
  // The rest is the parent's dn, when that is plain. Entries of one container come one after
  // another, so whether it is is kept for the parent asked about last; names never change once
  // the tree is read.
  if (entry.parent != plainParent_) {
    plainParentDn_ = !PlainDnOf(entry.parent).empty();
    plainParent_ = entry.parent;
  }
  return plainParentDn_ && dn.substr(pos + 1) == Text(entries_[entry.parent].dn)
             ? dn
             : std::string_view();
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
  const std::string_view text = source_;
  // Which of the ACL lines as read stay; added values are written after them.
  bool added = false;
  std::uint32_t staying = 0;
  const AclSlot* last = nullptr;  // the ACL line as read that stays and comes last
  for (std::uint32_t i = 0; i < entry.aclCount; ++i) {
    const AclSlot& slot = slots_[entry.aclFirst + i];
    if (slot.origin < 0) {
      added = true;
      continue;
    }
    ++staying;
    if (last == nullptr || slot.origin > last->origin) last = &slot;
  }
  // Lines the entry had stay as written; removed ACL lines are left out, and added values go
  // after the last ACL line it had, or at its end. The entry was read whole when the tree was
  // loaded, so only where each line ends and whether it is an ACL line is looked at here.
  std::size_t pos = begin;
  std::size_t line = begin;
  std::size_t insertAt = std::string::npos;
  std::size_t ordinal = 0;
  kept->clear();
  if (last != nullptr && staying == static_cast<std::uint32_t>(last->origin) + 1 &&
      StandsInText(last->text)) {
    // Every ACL line up to the last that stays stays too, and that one stands on a line of its
    // own in the text: all up to its end is copied at once, and only the lines after it are
    // looked at, whose ACL lines are all left out.
    const std::size_t newline = text.find('\n', last->text.offset + last->text.length);
    line = newline == std::string_view::npos || newline >= end ? end : newline + 1;
    out->append(text.substr(begin, line - begin));
    pos = line;
    insertAt = out->size();
    ordinal = static_cast<std::size_t>(last->origin) + 1;
  } else {
    for (std::uint32_t i = 0; i < entry.aclCount; ++i) {
      const AclSlot& slot = slots_[entry.aclFirst + i];
      if (slot.origin < 0) continue;
      const std::size_t place = static_cast<std::size_t>(slot.origin);
      if (kept->size() <= place) kept->resize(place + 1, 0);
      (*kept)[place] = 1;
    }
  }
  while (line < end) {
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
