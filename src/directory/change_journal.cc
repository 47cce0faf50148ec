/*
 * Keeps changes to ACLs as LDIF modify records in a journal file tied to one tree file, and can
 * put a fresh journal in its place. The free functions turn changes into text and back: a header
 * names the tree file by device and inode, records follow, and ScanJournal reads them again.
 * ChangeJournal deals only in descriptors, offsets and bytes and knows nothing of that text. Open
 * comes first; a replacement goes through PrepareReplacement, then CommitReplacement or
 * AbandonReplacement.
 */
#include "directory/change_journal.h"

#include "directory/ldif_reader.h"
#include "directory/ldif_writer.h"
#include "directory/tree_compare.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>

namespace larkspur {
namespace {

void FillIdentity(const struct stat& st, TreeIdentity* identity) {
  identity->device = static_cast<std::uint64_t>(st.st_dev);
  identity->inode = static_cast<std::uint64_t>(st.st_ino);
  identity->size = static_cast<std::uint64_t>(st.st_size);
  identity->modifiedSeconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
  identity->modifiedNanoseconds = static_cast<std::int64_t>(st.st_mtim.tv_nsec);
}

// Accepts only the shape AppendJournalRecord writes: dn, changetype modify, then for each change
// an add or delete line naming ACL, the ACL value and a "-" line. On false the record may be
// partly filled, so ScanJournal drops it.
bool ParseRecord(std::string_view text, const LdifRecordSpan& span, JournalRecord* record) {
  LdifRecordReader reader(text, span);
  LdifAttribute attr;
  std::string fault;
  unsigned long line = 0;
  if (reader.Next(&attr, &fault, &line) != LdifStep::Attribute || attr.separator ||
      !EqualsNoCase(attr.type, "dn")) {
    return false;
  }
  record->dn = std::string(attr.value);
  if (reader.Next(&attr, &fault, &line) != LdifStep::Attribute || attr.separator ||
      !EqualsNoCase(attr.type, "changetype") || attr.value != "modify") {
    return false;
  }
  LdifStep step;
  while ((step = reader.Next(&attr, &fault, &line)) == LdifStep::Attribute) {
    JournalChange change;
    if (attr.separator || !EqualsNoCase(attr.value, "ACL")) return false;
    if (EqualsNoCase(attr.type, "add")) {
      change.kind = AclChange::Kind::Add;
    } else if (EqualsNoCase(attr.type, "delete")) {
      change.kind = AclChange::Kind::Remove;
    } else {
      return false;
    }
    if (reader.Next(&attr, &fault, &line) != LdifStep::Attribute || attr.separator ||
        !EqualsNoCase(attr.type, "ACL")) {
      return false;
    }
    change.text = std::string(attr.value);
    // The last change needs its "-" line too.
    if (reader.Next(&attr, &fault, &line) != LdifStep::Attribute || !attr.separator) return false;
    record->changes.push_back(std::move(change));
  }
  // The loop also ends on a reader fault, so only a clean End with at least one change counts.
  return step == LdifStep::End && !record->changes.empty();
}

}  // namespace

bool IdentityOfFile(int fd, TreeIdentity* identity) {
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  FillIdentity(st, identity);
  return true;
}

bool IdentityOfPath(const std::string& path, TreeIdentity* identity) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  FillIdentity(st, identity);
  return true;
}

std::string JournalHeader(const TreeIdentity& identity) {
  // Only the file is named, not its size or time: a fold always makes a new file, while
  // touching or editing the tree file in place leaves the changes waiting here valid.
  char line[120];
  // Two 64-bit numbers take at most 20 digits each, so the header needs at most 83 bytes with its
  // terminator and fits the buffer.
  std::snprintf(line, sizeof line,
                "# larkspur change journal of tree file %" PRIu64 " %" PRIu64 "\n\n",
                identity.device, identity.inode);
  return line;
}

std::string_view FoldMarker() { return "# larkspur fold into a new tree file\n\n"; }

// On false, out may already hold part of the record, so the caller must not write it.
bool AppendJournalRecord(std::string* out, const JournalRecord& record) {
  if (!AppendLdifLine(out, "dn", record.dn)) return false;
  out->append("changetype: modify\n");
  for (const JournalChange& change : record.changes) {
    switch (change.kind) {
      case AclChange::Kind::Add:
        out->append("add: ACL\n");
        break;
      case AclChange::Kind::Remove:
        out->append("delete: ACL\n");
        break;
    }
    if (!AppendLdifLine(out, "ACL", change.text)) return false;
    out->append("-\n");
  }
  // ScanJournal takes a record only once this empty line follows it.
  out->append("\n");
  return true;
}

// Offsets in scan count from the start of text, not of the file. The header is checked only when
// atStart is set.
void ScanJournal(std::string_view text, bool atStart, const TreeIdentity& tree, JournalScan* scan) {
  *scan = JournalScan{};
  std::size_t pos = 0;
  if (atStart) {
    const std::size_t headerEnd = text.find("\n\n");
    if (headerEnd == std::string_view::npos) return;
    if (text.substr(0, headerEnd + 2) != JournalHeader(tree)) {
      scan->stale = true;
      return;
    }
    pos = headerEnd + 2;
    scan->end = pos;
  }
  // Only what an empty line ends is whole; a record cut short by a crash is left for later.
  const std::size_t last = text.rfind("\n\n");
  // Nothing whole follows the header: with an 80 byte header alone, last is 78 and last + 2 equals
  // pos.
  if (last == std::string_view::npos || last + 2 <= pos) return;
  const std::string_view whole = text.substr(0, last + 2);
  const std::string_view body = whole.substr(pos);
  LdifReader reader(body);
  LdifRecordSpan span;
  // A record that is not well formed ends the scan: nothing after damage is taken.
  bool wellFormed = true;
  while (wellFormed && reader.NextRecord(&span)) {
    JournalRecord record;
    wellFormed = ParseRecord(body, span, &record);
    if (!wellFormed) break;
    scan->records.push_back(std::move(record));
    // The record's empty line belongs to it.
    std::size_t next = span.end;
    while (next < body.size() && (body[next] == '\n')) ++next;
    // Moves only after a record has parsed, so on damage end stays just past the last good record.
    scan->end = pos + next;
  }
  // Comments between and after the records (a fold's marker) are whole too.
  if (wellFormed) scan->end = whole.size();
  scan->damaged = !wellFormed;
  const std::string_view taken = whole.substr(pos, scan->end - pos);
  const std::string_view marker = FoldMarker().substr(0, FoldMarker().size() - 1);
  // The marker counts only at the start of a line, not inside a value.
  scan->folding = taken.substr(0, marker.size()) == marker ||
                  taken.find("\n" + std::string(marker)) != std::string_view::npos;
}

ChangeJournal::~ChangeJournal() {
  AbandonReplacement();
  CloseRetired();
  if (fd_ >= 0) close(fd_);
}

void ChangeJournal::Open(const std::string& path, unsigned int mode, bool create) {
  path_ = path;
  mode_ = mode;
  create_ = create;
  Reopen();
}

// Falls back to read-only when the file can't be opened for writing; Append and Truncate then
// refuse. Having no journal is a failure only if create_ is set.
bool ChangeJournal::Reopen() {
  if (fd_ >= 0) close(fd_);
  fd_ =
      open(path_.c_str(), O_RDWR | O_CLOEXEC | (create_ ? O_CREAT : 0), static_cast<mode_t>(mode_));
  writable_ = fd_ >= 0;
  if (fd_ < 0) fd_ = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  return fd_ >= 0 || !create_;
}

bool ChangeJournal::Look(bool* current, std::uint64_t* size) const {
  *current = true;
  *size = 0;
  // A journal that isn't open looks current and empty.
  if (fd_ < 0) return true;
  struct stat st;
  if (fstat(fd_, &st) != 0) return false;
  // A fold renames a new journal over this one, which leaves this one without a name.
  *current = st.st_nlink > 0;
  *size = static_cast<std::uint64_t>(st.st_size);
  return true;
}

bool ChangeJournal::PrepareReplacement() {
  AbandonReplacement();
  const std::string next = path_ + ".new";
  next_ = open(next.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, static_cast<mode_t>(mode_));
  // The umask can strip bits from the mode given to open (0664 under umask 022 becomes 0644), so
  // the mode is set again.
  if (next_ >= 0 && fchmod(next_, static_cast<mode_t>(mode_)) == 0) return true;
  AbandonReplacement();
  return false;
}

// Needs a successful PrepareReplacement, since next_ becomes fd_ unchecked.
void ChangeJournal::CommitReplacement() {
  const std::string next = path_ + ".new";
  if (rename(next.c_str(), path_.c_str()) != 0) {
    // Without a name the old journal still tells every process that a fold happened; the next
    // one to open the path makes a new journal.
    unlink(path_.c_str());
    unlink(next.c_str());
  }
  // The old descriptor stays open until CloseRetired or the destructor.
  if (fd_ >= 0) retired_.push_back(fd_);
  fd_ = next_;
  next_ = -1;
  writable_ = true;
}

void ChangeJournal::AbandonReplacement() {
  // After a commit next_ is -1, so a later call removes nothing.
  if (next_ < 0) return;
  close(next_);
  next_ = -1;
  unlink((path_ + ".new").c_str());
}

void ChangeJournal::CloseRetired() {
  for (int fd : retired_) close(fd);
  retired_.clear();
}

// Reads bytes from up to but not including to; to must not be less than from, or the unsigned
// length wraps.
bool ChangeJournal::Read(std::uint64_t from, std::uint64_t to, std::string* text) const {
  text->assign(to - from, '\0');
  std::uint64_t done = 0;
  while (done < to - from) {
    const ssize_t n =
        pread(fd_, text->data() + done, to - from - done, static_cast<off_t>(from + done));
    if (n < 0 && errno == EINTR) continue;
    // Zero means the file ends before to. A short read just goes on: 30 of 50 bytes from 100
    // leaves 20 to read at 130.
    if (n <= 0) return false;
    done += static_cast<std::uint64_t>(n);
  }
  return true;
}

// The failure path cuts the file back to at, so at must be the journal's end or later bytes are
// lost too.
bool ChangeJournal::Append(std::uint64_t at, std::string_view text) {
  if (!writable_) return false;
  std::uint64_t done = 0;
  while (done < text.size()) {
    const ssize_t n =
        pwrite(fd_, text.data() + done, text.size() - done, static_cast<off_t>(at + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A full disk may take part of the record; take it back so no torn record stays behind.
      Truncate(at);
      return false;
    }
    done += static_cast<std::uint64_t>(n);
  }
  return true;
}

// A size beyond the end would lengthen the file with zero bytes.
bool ChangeJournal::Truncate(std::uint64_t size) {
  if (!writable_) return false;
  int rc = 0;
  do {
    rc = ftruncate(fd_, static_cast<off_t>(size));
  } while (rc != 0 && errno == EINTR);
  return rc == 0;
}

}  // namespace larkspur
