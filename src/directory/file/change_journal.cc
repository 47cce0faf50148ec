#include "directory/file/change_journal.h"

#include "directory/file/ldif_reader.h"
#include "directory/file/ldif_writer.h"
#include "directory/rules/tree_compare.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <limits>

namespace larkspur {
namespace {

// Room is reserved ahead of the records in pieces that grow from the first to the largest, so
// that a short run reserves little and a long one reserves a few dozen times at most.
constexpr std::uint64_t kFirstPiece = 256u << 10;
constexpr std::uint64_t kLargestPiece = 8u << 20;
constexpr std::uint64_t kPage = 4096;
// The stretch of the journal mapped at a time, moved on as records fill it: what the mapping
// keeps in the run's memory.
constexpr std::size_t kWindow = 1u << 20;

// Returns the largest file this process may make (RLIMIT_FSIZE): room is never reserved past
// it, where a write of the record alone would have fitted.
std::uint64_t FileSizeLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
    return std::numeric_limits<std::uint64_t>::max();
  }
  return static_cast<std::uint64_t>(limit.rlim_cur);
}

bool IsFull(int error) { return error == ENOSPC || error == EDQUOT || error == EFBIG; }

// Returns true for the answers of a file system that cannot reserve blocks at all.
bool CannotReserve(int error) { return error == EOPNOTSUPP || error == ENOSYS; }

// Reads the record the reader stands at: a change record of ACL changes, or a run of only
// comments (*comments then true). False when it is neither.
bool ParseRecord(LdifRecordReader* reader, JournalRecord* record, bool* comments) {
  LdifAttribute attr;
  std::string fault;
  unsigned long line = 0;
  const LdifStep first = reader->Next(&attr, &fault, &line);
  *comments = first == LdifStep::End;
  if (*comments) return true;
  if (first != LdifStep::Attribute || attr.separator || !EqualsNoCase(attr.type, "dn")) {
    return false;
  }
  record->dn = std::string(attr.value);
  if (reader->Next(&attr, &fault, &line) != LdifStep::Attribute || attr.separator ||
      !EqualsNoCase(attr.type, "changetype") || attr.value != "modify") {
    return false;
  }
  LdifStep step;
  while ((step = reader->Next(&attr, &fault, &line)) == LdifStep::Attribute) {
    JournalChange change;
    if (attr.separator || !EqualsNoCase(attr.value, "ACL")) return false;
    if (EqualsNoCase(attr.type, "add")) {
      change.kind = AclChange::Kind::Add;
    } else if (EqualsNoCase(attr.type, "delete")) {
      change.kind = AclChange::Kind::Remove;
    } else {
      return false;
    }
    if (reader->Next(&attr, &fault, &line) != LdifStep::Attribute || attr.separator ||
        !EqualsNoCase(attr.type, "ACL")) {
      return false;
    }
    change.text = std::string(attr.value);
    if (reader->Next(&attr, &fault, &line) != LdifStep::Attribute || !attr.separator) {
      return false;
    }
    record->changes.push_back(std::move(change));
  }
  return step == LdifStep::End && !record->changes.empty();
}

}  // namespace

TreeIdentity IdentityOf(const struct stat& st) {
  TreeIdentity identity;
  identity.device = static_cast<std::uint64_t>(st.st_dev);
  identity.inode = static_cast<std::uint64_t>(st.st_ino);
  identity.size = static_cast<std::uint64_t>(st.st_size);
  identity.modifiedSeconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
  identity.modifiedNanoseconds = static_cast<std::int64_t>(st.st_mtim.tv_nsec);
  return identity;
}

std::string JournalHeader(const TreeIdentity& identity) {
  // Only the file is named, not its size or time: a fold always makes a new file, while
  // touching or editing the tree file in place leaves the changes waiting here valid.
  char line[120];
  std::snprintf(line, sizeof line,
                "# larkspur change journal of tree file %" PRIu64 " %" PRIu64 "\n\n",
                identity.device, identity.inode);
  return line;
}

std::string_view FoldMarker() { return "# larkspur fold into a new tree file\n\n"; }

bool AppendJournalRecord(std::string* out, const JournalRecord& record) {
  return AppendJournalRecord(out, record.dn, record.changes);
}

bool AppendJournalRecord(std::string* out, std::string_view dn,
                         const std::vector<JournalChange>& changes) {
  // Lines that are plain LDIF text (nearly all) go in a few pieces, a line and the next one's
  // start together.
  if (IsPlainLdifLine("dn", dn)) {
    out->append("dn: ").append(dn).append("\nchangetype: modify\n");
  } else {
    if (!AppendLdifLine(out, "dn", dn)) return false;
    out->append("changetype: modify\n");
  }
  for (const JournalChange& change : changes) {
    const bool add = change.kind == AclChange::Kind::Add;
    if (IsPlainLdifLine("ACL", change.text)) {
      out->append(add ? "add: ACL\nACL: " : "delete: ACL\nACL: ")
          .append(change.text)
          .append("\n-\n");
      continue;
    }
    out->append(add ? "add: ACL\n" : "delete: ACL\n");
    if (!AppendLdifLine(out, "ACL", change.text)) return false;
    out->append("-\n");
  }
  out->append("\n");
  return true;
}

void ScanJournal(std::string_view text, bool atStart, const TreeIdentity& tree, JournalScan* scan) {
  *scan = JournalScan{};
  // No record holds a NUL byte: the first one begins the room reserved ahead of the records.
  scan->data = std::min(text.find('\0'), text.size());
  text = text.substr(0, scan->data);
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
  if (last == std::string_view::npos || last + 2 <= pos) return;
  const std::string_view whole = text.substr(0, last + 2);
  const std::string_view body = whole.substr(pos);
  LdifRecordReader reader(body);
  // A record that is not well formed ends the scan: nothing after damage is taken.
  bool wellFormed = true;
  while (wellFormed && reader.NextRecord()) {
    JournalRecord record;
    bool comments = false;
    wellFormed = ParseRecord(&reader, &record, &comments);
    if (!wellFormed || comments) continue;
    scan->records.push_back(std::move(record));
    // The record's empty line belongs to it.
    std::size_t next = reader.Offset();
    while (next < body.size() && (body[next] == '\n')) ++next;
    scan->end = pos + next;
  }
  // Comments between and after the records (a fold's marker) are whole too.
  if (wellFormed) scan->end = whole.size();
  scan->damaged = !wellFormed;
  const std::string_view taken = whole.substr(pos, scan->end - pos);
  const std::string_view marker = FoldMarker().substr(0, FoldMarker().size() - 1);
  scan->folding = taken.substr(0, marker.size()) == marker ||
                  taken.find("\n" + std::string(marker)) != std::string_view::npos;
}

ChangeJournal::ChangeJournal(DiskInterface* disk) : disk_(disk), piece_(kFirstPiece) {}

void ChangeJournal::Place(const std::string& path, const TreeOwner& owner, bool mayWrite) {
  path_ = path;
  owner_ = owner;
  mayWrite_ = mayWrite;
}

void ChangeJournal::Forget() {
  mapping_.Drop();
  room_ = 0;
  tailClean_ = false;
}

bool ChangeJournal::Open(std::string* problem) {
  Forget();
  file_.Close();
  writable_ = false;
  // Not blocking: a FIFO planted here must be refused, not waited on.
  const int flags = O_NOFOLLOW | O_NONBLOCK;
  bool opened = mayWrite_ && file_.Open(disk_, path_, O_RDWR | flags);
  writable_ = opened;
  if (!opened && (!mayWrite_ || errno == EACCES || errno == EROFS)) {
    opened = file_.Open(disk_, path_, O_RDONLY | flags);
  }
  if (!opened) {
    if (errno == ENOENT) return true;
    if (errno == ELOOP) {
      *problem = "it is a symbolic link";
    } else if (errno == EISDIR) {
      *problem = "it is not a regular file";
    } else {
      *problem = std::string("it cannot be opened: ") + std::strerror(errno);
    }
    return false;
  }
  struct stat st;
  if (!file_.Stat(&st)) {
    *problem = std::string("it cannot be looked at: ") + std::strerror(errno);
  } else {
    *problem = ForeignFileProblem(st, owner_);
  }
  if (problem->empty()) return true;
  file_.Close();
  writable_ = false;
  return false;
}

bool ChangeJournal::Create(std::string* problem) {
  if (file_.IsOpen()) return true;
  FileHandle made;
  if (!CreateBesideTree(disk_, path_, owner_, owner_.mode & 0666, false, &made, problem)) {
    // Another run made it first (or something stands there): open it as any journal.
    return errno == EEXIST && Open(problem) && file_.IsOpen();
  }
  file_ = std::move(made);
  writable_ = true;
  tailClean_ = true;
  return true;
}

bool ChangeJournal::Reopen() {
  std::string problem;
  if (!Open(&problem)) return false;
  return file_.IsOpen() || !mayWrite_ || Create(&problem);
}

bool ChangeJournal::Look(bool* current, std::uint64_t* size) {
  *current = true;
  *size = 0;
  if (!file_.IsOpen()) return true;
  struct stat st;
  if (!file_.Stat(&st)) return false;
  // A fold renames a new journal over this one, which leaves this one without a name.
  *current = st.st_nlink > 0;
  *size = static_cast<std::uint64_t>(st.st_size);
  // Without the lock others may have appended, reserved room or cut it off: the file holds
  // what it holds now, written or reserved (no run leaves a hole).
  room_ = *size;
  return true;
}

bool ChangeJournal::HasDataAt(std::uint64_t at, bool* data) const {
  char byte = 0;
  ssize_t n = 0;
  do {
    n = disk_->Read(file_.Fd(), &byte, 1, at);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return false;
  *data = n == 1 && byte != '\0';
  return true;
}

bool ChangeJournal::PrepareReplacement() {
  AbandonReplacement();
  std::string problem;
  return CreateBesideTree(disk_, path_ + ".new", owner_, owner_.mode & 0666, true, &next_,
                          &problem);
}

void ChangeJournal::CommitReplacement() {
  const std::string next = path_ + ".new";
  if (disk_->Rename(next, path_) != 0) {
    // Without a name the old journal still tells every process that a fold happened; the next
    // one to open the path makes a new journal.
    disk_->Unlink(path_);
    disk_->Unlink(next);
  }
  Forget();
  if (file_.IsOpen()) retired_.push_back(std::move(file_));
  file_ = std::move(next_);
  writable_ = true;
  tailClean_ = true;
}

void ChangeJournal::AbandonReplacement() {
  if (!next_.IsOpen()) return;
  next_.Close();
  disk_->Unlink(path_ + ".new");
}

void ChangeJournal::CloseRetired() { retired_.clear(); }

bool ChangeJournal::Read(std::uint64_t from, std::uint64_t to, std::string* text) const {
  text->assign(to - from, '\0');
  return file_.ReadAll(text->data(), text->size(), from);
}

bool ChangeJournal::Append(std::uint64_t at, std::string_view text) {
  if (!writable_) return false;
  if (mappable_) {
    switch (MakeRoom(at, at + text.size())) {
      case Room::Ready:
        // In the page cache once stored, as a write's bytes are: a process killed now loses
        // nothing of it, and one killed during the copy leaves a beginning of it, never whole.
        disk_->Store(mapping_.At(at), text);
        return true;
      case Room::Refused:
        return false;
      case Room::Unavailable:
        break;
    }
  }
  if (file_.WriteAll(text, at)) {
    room_ = std::max(room_, at + text.size());
    return true;
  }
  // A full disk may take part of the record; take it back so no torn record stays behind.
  const int saved = errno;
  Truncate(at);
  errno = saved;
  return false;
}

ChangeJournal::Room ChangeJournal::MakeRoom(std::uint64_t at, std::uint64_t end) {
  if (end > room_) {
    const std::uint64_t ahead = (end + piece_ + kPage - 1) / kPage * kPage;
    const std::uint64_t size = std::min(ahead, std::max(end, FileSizeLimit()));
    bool reserved = Reserve(size);
    // A disk too full for the room ahead may still hold what is to be put there now.
    if (!reserved && size > end && IsFull(errno)) reserved = Reserve(end);
    if (!reserved) {
      if (!CannotReserve(errno)) return Room::Refused;
      mappable_ = false;
      return Room::Unavailable;
    }
    piece_ = std::min(piece_ * 2, kLargestPiece);
  }
  if (mapping_.Cover(file_, at, end, kWindow)) return Room::Ready;
  mappable_ = false;
  return Room::Unavailable;
}

bool ChangeJournal::Reserve(std::uint64_t size) {
  int rc = 0;
  do {
    rc = disk_->Allocate(file_.Fd(), room_, size - room_);
  } while (rc != 0 && errno == EINTR);
  if (rc == 0) {
    room_ = size;
    return true;
  }
  // A reservation the disk could not give whole may have grown the file by part of it.
  const int saved = errno;
  if (!CannotReserve(saved)) Truncate(room_);
  errno = saved;
  return false;
}

bool ChangeJournal::Truncate(std::uint64_t size) {
  if (!writable_) return false;
  int rc = 0;
  do {
    rc = disk_->Truncate(file_.Fd(), size);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return false;
  room_ = size;
  return true;
}

bool ChangeJournal::CutRoom(std::uint64_t end) {
  if (!writable_ || room_ <= end) return true;
  return Truncate(end);
}

}  // namespace larkspur
