#include "directory/file/tree_model.h"

#include "directory/file/ldif_writer.h"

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

}  // namespace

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
    MarkKeptLines(entry, kept);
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
  if (added) InsertAddedLines(entry, insertAt == std::string::npos ? out->size() : insertAt, out);
}

void TreeModel::MarkKeptLines(const Entry& entry, std::vector<std::uint8_t>* kept) const {
  for (std::uint32_t i = 0; i < entry.aclCount; ++i) {
    const AclSlot& slot = slots_[entry.aclFirst + i];
    if (slot.origin < 0) continue;
    const std::size_t place = static_cast<std::size_t>(slot.origin);
    if (kept->size() <= place) kept->resize(place + 1, 0);
    (*kept)[place] = 1;
  }
}

void TreeModel::InsertAddedLines(const Entry& entry, std::size_t insertAt,
                                 std::string* out) const {
  const std::string_view text = source_;
  const std::size_t begin = entry.rawBegin;
  // The entry's first line end tells the line ends it uses.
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
