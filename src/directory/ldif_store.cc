#include "directory/ldif_store.h"

#include "directory/acl_changes.h"
#include "directory/tree_acl.h"
#include "directory/acl_value_text.h"
#include "directory/change_journal.h"
#include "directory/dn_text.h"
#include "directory/tree_lock.h"
#include "directory/tree_model.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

namespace larkspur {
namespace {

// How much of the journal is read at a time when catching up.
constexpr std::uint64_t kJournalChunk = 4u << 20;

bool ReadWholeFile(int fd, std::string* text) {
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  if (!S_ISREG(st.st_mode)) {
    errno = EINVAL;
    return false;
  }
  // A tree too large to hold is refused from its size, before anything is read.
  if (!TreeModel::CanLoad(static_cast<std::uint64_t>(st.st_size))) {
    errno = EFBIG;
    return false;
  }
  text->assign(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t done = 0;
  while (done < text->size()) {
    const ssize_t n = read(fd, text->data() + done, text->size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  text->resize(done);
  return true;
}

bool WriteAll(int fd, std::string_view text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool ToChange(const JournalChange& change, AclChange* out) {
  out->kind = change.kind;
  return ParseStoredAclValue(change.text, &out->value);
}

class LdifStore;

// A search's matches, taken when it started; names and classes are read as they are asked for.
class FileSearchCursor final : public SearchCursor {
 public:
  FileSearchCursor(LdifStore* store, std::vector<EntryId> found)
      : store_(store), found_(std::move(found)) {}
  NWDSCCODE Next(FoundEntry* entry, bool* done) override;

 private:
  LdifStore* store_;
  std::vector<EntryId> found_;
  std::size_t next_ = 0;
};

class LdifStore final : public TreeStore {
 public:
  bool Open(const std::string& path, std::string* error);

  NWDSCCODE LookUp(const DirName& name, EntryId* id) override;
  NWDSCCODE NameOf(EntryId id, DirName* name) override;
  NWDSCCODE BaseClassOf(EntryId id, std::string* baseClass) override;
  NWDSCCODE Search(EntryId base, SearchScope scope, const std::vector<ValueMatch>& matches,
                   std::unique_ptr<SearchCursor>* cursor) override;
  NWDSCCODE ReadAcl(EntryId id, std::vector<StoredAclValue>* values) override;
  NWDSCCODE Modify(EntryId id, const std::vector<AclChange>& changes) override;
  NWDSCCODE Close() override;

 private:
  bool LoadTree(std::string* error);
  NWDSCCODE Begin(bool exclusive, std::optional<TreeLock>* lock);
  NWDSCCODE CatchUp(bool exclusive, std::uint64_t size);
  void Replay(const JournalRecord& record);
  NWDSCCODE Fold();

  std::string path_;       // the tree file, symbolic links resolved
  std::string shownPath_;  // the path as given, for messages
  ChangeJournal journal_;
  std::unique_ptr<TreeModel> model_;
  TreeIdentity identity_;         // the version of the tree file model_ was read from
  std::uint64_t journalEnd_ = 0;  // journal bytes model_ holds
  bool stale_ = true;             // the tree file must be read (again) before the next use
  std::string loadError_;         // why reading the tree file failed
  bool writable_ = false;
};

bool LdifStore::Open(const std::string& path, std::string* error) {
  shownPath_ = path;
  char* real = realpath(path.c_str(), nullptr);
  if (real == nullptr) {
    *error = path + ": cannot open the tree file: " + std::strerror(errno);
    return false;
  }
  path_ = real;
  std::free(real);
  // A tree file without write permission bits is read-only even for a user who could override
  // them; no journal is made beside it. The journal holds what the tree holds, so it gets the
  // tree file's permissions.
  struct stat st;
  if (stat(path_.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    *error = path + ": cannot read the tree file: not a regular file";
    return false;
  }
  const bool treeWritable = (st.st_mode & 0222) != 0 && access(path_.c_str(), W_OK) == 0 &&
                            access(DirectoryOf(path_).c_str(), W_OK) == 0;
  journal_.Open(JournalPathFor(path_), treeWritable ? (st.st_mode & 0666) : 0600, treeWritable);
  writable_ = treeWritable && journal_.IsWritable();
  {
    std::optional<TreeLock> lock;
    if (Begin(false, &lock) != SUCCESSFUL) {
      *error = loadError_.empty()
                   ? path + ": cannot read the change journal: " + std::strerror(errno)
                   : loadError_;
      return false;
    }
  }
  // Changes a run left in the journal go into the tree file now.
  if (writable_ && model_->HasChanges()) {
    std::optional<TreeLock> lock;
    if (Begin(true, &lock) == SUCCESSFUL && model_->HasChanges()) Fold();
  }
  return true;
}

bool LdifStore::LoadTree(std::string* error) {
  const int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  std::string text;
  TreeIdentity identity;
  const bool read = fd >= 0 && IdentityOfFile(fd, &identity) && ReadWholeFile(fd, &text);
  const int savedErrno = errno;
  if (fd >= 0) close(fd);
  if (!read) {
    *error = shownPath_ + ": cannot read the tree file: " +
             (savedErrno == EFBIG ? "it is larger than 2 GiB" : std::strerror(savedErrno));
    return false;
  }
  auto model = std::make_unique<TreeModel>();
  unsigned long line = 0;
  std::string fault;
  if (!model->Load(std::move(text), &line, &fault)) {
    *error = shownPath_ + ":" + std::to_string(line) + ": " + fault;
    return false;
  }
  model_ = std::move(model);
  identity_ = identity;
  journalEnd_ = 0;
  stale_ = false;
  return true;
}

NWDSCCODE LdifStore::Begin(bool exclusive, std::optional<TreeLock>* lock) {
  journal_.CloseRetired();
  for (int attempt = 0; attempt < 1000; ++attempt) {
    lock->emplace(journal_.Fd(), exclusive);
    if (!(*lock)->Held()) return ERR_FATAL;
    if (journal_.Fd() < 0) {
      // Without a journal only someone else's fold can change the tree: look at the file.
      TreeIdentity now;
      if (!IdentityOfPath(path_, &now)) return ERR_FATAL;
      if (!(now == identity_)) stale_ = true;
      return CatchUp(exclusive, 0);
    }
    bool current = true;
    std::uint64_t size = 0;
    if (!journal_.Look(&current, &size)) return ERR_FATAL;
    if (current) return CatchUp(exclusive, size);
    // Another run folded the journal into a new tree file and put a new journal in its place.
    lock->reset();
    if (!journal_.Reopen()) return ERR_FATAL;
    stale_ = true;
  }
  return ERR_FATAL;
}

NWDSCCODE LdifStore::CatchUp(bool exclusive, std::uint64_t size) {
  if (stale_ && !LoadTree(&loadError_)) return ERR_FATAL;
  if (size < journalEnd_ && !LoadTree(&loadError_)) return ERR_FATAL;
  if (size == journalEnd_) return SUCCESSFUL;
  std::string text;
  if (journalEnd_ == 0 && !exclusive) {
    // A journal that belongs to another tree file stays until a run that may change the tree
    // empties it; a look at its first line is enough to pass it over meanwhile.
    const std::string header = JournalHeader(identity_);
    if (!journal_.Read(0, std::min<std::uint64_t>(size, header.size()), &text)) return ERR_FATAL;
    if (header.compare(0, text.size(), text) != 0) return SUCCESSFUL;
  }
  // A long journal (a run was killed after many changes) is read a piece at a time, so that
  // it never sits in memory whole next to the tree.
  std::uint64_t chunk = kJournalChunk;
  while (journalEnd_ < size) {
    const std::uint64_t to = std::min(size, journalEnd_ + chunk);
    if (!journal_.Read(journalEnd_, to, &text)) return ERR_FATAL;
    JournalScan scan;
    ScanJournal(text, journalEnd_ == 0, identity_, &scan);
    if (scan.stale) {
      // Left by a run that died between writing the new tree and replacing the journal: the
      // tree already holds these changes.
      if (exclusive) return journal_.Truncate(0) ? SUCCESSFUL : ERR_FATAL;
      return SUCCESSFUL;
    }
    if (scan.folding) {
      // A fold died after it put a new tree in place: read that, and start over with it.
      TreeIdentity now;
      if (!IdentityOfPath(path_, &now)) return ERR_FATAL;
      if (!(now == identity_)) {
        stale_ = true;
        return CatchUp(exclusive, size);
      }
    }
    for (const JournalRecord& record : scan.records) Replay(record);
    journalEnd_ += scan.end;
    if (scan.damaged || to == size) break;
    // A record longer than the piece: take a longer piece.
    if (scan.end == 0) chunk *= 2;
  }
  // A record a crash cut short is dropped before anything is appended after it.
  if (exclusive && journalEnd_ < size && !journal_.Truncate(journalEnd_)) return ERR_FATAL;
  return SUCCESSFUL;
}

void LdifStore::Replay(const JournalRecord& record) {
  DirName name;
  std::string fault;
  EntryId id = 0;
  if (!DnTextToName(record.dn, &name, &fault) || !model_->LookUp(name, &id)) return;
  std::vector<AclChange> changes(record.changes.size());
  for (std::size_t i = 0; i < changes.size(); ++i) {
    if (!ToChange(record.changes[i], &changes[i])) return;
  }
  std::vector<AclSlot> slots;
  std::vector<PlannedValue> acl;
  std::vector<JournalChange> texts;
  if (PlanEntryChanges(*model_, id, changes, &slots, &acl, &texts) == SUCCESSFUL &&
      HasRoomFor(*model_, acl)) {
    CommitAclChanges(model_.get(), id, slots, acl);
  }
}

NWDSCCODE LdifStore::Fold() {
  const std::string temporary = FoldPathFor(path_);
  struct stat st;
  if (stat(path_.c_str(), &st) != 0) return ERR_FATAL;
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return ERR_FATAL;
  std::string buffer;
  bool ok = fchmod(fd, st.st_mode & 07777) == 0;
  ok = ok && model_->Render([&](std::string_view piece) {
    if (buffer.size() + piece.size() > (1u << 20)) {
      if (!WriteAll(fd, buffer)) return false;
      buffer.clear();
    }
    if (piece.size() > (1u << 20)) return WriteAll(fd, piece);
    buffer.append(piece);
    return true;
  });
  ok = ok && WriteAll(fd, buffer) && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  // The empty journal that goes with the new tree is made before the tree is put in place, so
  // that nothing can fail between the two.
  ok = ok && journal_.PrepareReplacement();
  // Should this run die between putting the new tree in place and replacing the journal, the
  // marker tells the others that their tree may be old.
  std::string marker = journalEnd_ == 0 ? JournalHeader(identity_) : std::string();
  marker += FoldMarker();
  ok = ok && journal_.Append(journalEnd_, marker);
  ok = ok && rename(temporary.c_str(), path_.c_str()) == 0;
  if (!ok) {
    journal_.AbandonReplacement();
    unlink(temporary.c_str());
    return ERR_FATAL;
  }
  // The rename must reach the disk before the journal is replaced.
  const int dir = open(DirectoryOf(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  journal_.CommitReplacement();
  // The next call reads the new file; reading it now would hold two trees in memory at once.
  stale_ = true;
  return SUCCESSFUL;
}

NWDSCCODE LdifStore::LookUp(const DirName& name, EntryId* id) {
  return model_->LookUp(name, id) ? SUCCESSFUL : ERR_NO_SUCH_ENTRY;
}

NWDSCCODE LdifStore::NameOf(EntryId id, DirName* name) {
  name->clear();
  if (id == kRootEntry) return SUCCESSFUL;
  if (!model_->IsEntry(id)) return ERR_NO_SUCH_ENTRY;
  *name = model_->NameOf(id);
  return SUCCESSFUL;
}

NWDSCCODE LdifStore::BaseClassOf(EntryId id, std::string* baseClass) {
  if (id == kRootEntry) {
    *baseClass = "Top";
    return SUCCESSFUL;
  }
  if (!model_->IsEntry(id)) return ERR_NO_SUCH_ENTRY;
  *baseClass = model_->BaseClassOf(id);
  return SUCCESSFUL;
}

NWDSCCODE LdifStore::Search(EntryId base, SearchScope scope, const std::vector<ValueMatch>& matches,
                            std::unique_ptr<SearchCursor>* cursor) {
  std::optional<TreeLock> lock;
  const NWDSCCODE ccode = Begin(false, &lock);
  if (ccode != SUCCESSFUL) return ccode;
  if (base != kRootEntry && !model_->IsEntry(base)) return ERR_NO_SUCH_ENTRY;
  std::vector<EntryId> found;
  model_->Search(base, scope, matches, &found);
  *cursor = std::make_unique<FileSearchCursor>(this, std::move(found));
  return SUCCESSFUL;
}

NWDSCCODE LdifStore::ReadAcl(EntryId id, std::vector<StoredAclValue>* values) {
  values->clear();
  std::optional<TreeLock> lock;
  const NWDSCCODE ccode = Begin(false, &lock);
  if (ccode != SUCCESSFUL) return ccode;
  // [Root] is there, but the file has no entry for it and so no ACL.
  if (id == kRootEntry) return ERR_NO_SUCH_ATTRIBUTE;
  if (!model_->IsEntry(id)) return ERR_NO_SUCH_ENTRY;
  for (const AclSlot& slot : model_->AclOf(id)) {
    StoredAclValue value;
    if (!ParseStoredAclValue(model_->Text(slot.text), &value)) return ERR_FATAL;
    values->push_back(std::move(value));
  }
  return values->empty() ? ERR_NO_SUCH_ATTRIBUTE : SUCCESSFUL;
}

NWDSCCODE LdifStore::Modify(EntryId id, const std::vector<AclChange>& changes) {
  if (!model_->IsEntry(id)) return ERR_NO_SUCH_ENTRY;
  std::optional<TreeLock> lock;
  NWDSCCODE ccode = Begin(writable_, &lock);
  if (ccode != SUCCESSFUL) return ccode;
  std::vector<AclSlot> slots;
  std::vector<PlannedValue> acl;
  std::vector<JournalChange> texts;
  ccode = PlanEntryChanges(*model_, id, changes, &slots, &acl, &texts);
  if (ccode != SUCCESSFUL) return ccode;
  if (texts.empty()) return SUCCESSFUL;
  if (!writable_) return ERR_FATAL;
  if (!HasRoomFor(*model_, acl)) return ERR_NOT_ENOUGH_MEMORY;
  JournalRecord record;
  if (!NameToDnText(model_->NameOf(id), &record.dn)) return ERR_FATAL;
  record.changes = std::move(texts);
  std::string text = journalEnd_ == 0 ? JournalHeader(identity_) : std::string();
  if (!AppendJournalRecord(&text, record)) return ERR_NOT_ENOUGH_MEMORY;
  if (!journal_.Append(journalEnd_, text)) return ERR_FATAL;
  CommitAclChanges(model_.get(), id, slots, acl);
  journalEnd_ += text.size();
  return SUCCESSFUL;
}

NWDSCCODE LdifStore::Close() {
  if (!writable_) return SUCCESSFUL;
  std::optional<TreeLock> lock;
  const NWDSCCODE ccode = Begin(true, &lock);
  if (ccode != SUCCESSFUL) return ccode;
  return model_->HasChanges() ? Fold() : SUCCESSFUL;
}

NWDSCCODE FileSearchCursor::Next(FoundEntry* entry, bool* done) {
  *done = next_ == found_.size();
  if (*done) return SUCCESSFUL;
  const EntryId id = found_[next_];
  NWDSCCODE ccode = store_->NameOf(id, &entry->name);
  if (ccode == SUCCESSFUL) ccode = store_->BaseClassOf(id, &entry->baseClass);
  if (ccode != SUCCESSFUL) return ccode;
  ++next_;
  return SUCCESSFUL;
}

}  // namespace

std::string JournalPathFor(const std::string& treePath) { return treePath + ".journal"; }

std::string FoldPathFor(const std::string& treePath) { return treePath + ".new"; }

std::unique_ptr<TreeStore> OpenLdifStore(const std::string& path, std::string* error) {
  auto store = std::make_unique<LdifStore>();
  if (!store->Open(path, error)) return nullptr;
  return store;
}

}  // namespace larkspur
