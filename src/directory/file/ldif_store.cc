#include "directory/file/ldif_store.h"

#include "directory/file/change_journal.h"
#include "directory/file/huge_pages.h"
#include "directory/file/tree_acl.h"
#include "directory/file/tree_files.h"
#include "directory/file/tree_lock.h"
#include "directory/file/tree_model.h"
#include "directory/rules/acl_changes.h"
#include "directory/rules/acl_value_text.h"
#include "directory/rules/dn_text.h"
#include "directory/rules/settled_modifies.h"
#include "pc/disk_interface.h"
#include "pc/pause_notice.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace larkspur {
namespace {

// How much of the journal is read at a time when catching up: a first piece small enough that
// finding room reserved ahead (NUL bytes) right after a few new records costs little, growing
// to the largest piece.
constexpr std::uint64_t kFirstJournalPiece = 64u << 10;
constexpr std::uint64_t kJournalChunk = 4u << 20;

// The fold writes the new tree in pieces of this size: large enough that the writes cost next
// to nothing beside the bytes, small enough to add little to the run's memory.
constexpr std::size_t kFoldWrite = 1u << 20;

// DN subjects parsed lately: the ACL values of many entries name the same few objects, and an
// entry's own values often name the entry itself more than once.
class RecentSubjects {
 public:
  // Splits the text of a value the tree holds as ParseStoredAclValue does, parsing a DN subject
  // seen lately only once; ownDn is the dn of the entry that holds the value, as the tree spells
  // it, and slot the value's place among the entry's. The tree's values were all checked when it
  // was read or changed. The room
  // of a value read before mostly holds the same parts already: only those that differ are
  // written. The value's subjectId is the entry id the subject finds: ownId for the entry's own
  // dn, else what lookUp (a DirName to its entry, kRootEntry when none) gave for the subject while
  // the tree's names are at version.
  template <typename LookUpName>
  bool ToStoredValue(std::size_t slot, std::string_view text, std::string_view ownDn,
                     EntryId ownId, std::uint64_t version, const LookUpName& lookUp,
                     StoredAclValue* out) {
    // The entries read one after another mostly hold the same values in the same order: a value
    // spelled as the one split last in its place is taken as split there, its subject from the
    // place it was found in while that place holds it still.
    SplitValue* split = slot < kSplits ? &splits_[slot] : nullptr;
    const bool same = split != nullptr && split->text == text;
    AclValueText parsed;
    if (same) {
      parsed = split->parts;
    } else {
      SplitCheckedAclValue(text, &parsed);
    }
    if (out->protectedAttrName != parsed.protectedAttrName) {
      out->protectedAttrName.assign(parsed.protectedAttrName);
    }
    if (out->specialSubject != parsed.specialSubject) {
      out->specialSubject.assign(parsed.specialSubject);
    }
    out->privileges = parsed.privileges;
    out->subjectId = kRootEntry;
    Subject* known = nullptr;
    if (same) {
      if (split->place != nullptr && split->place->key == split->key) {
        split->place->used = ++clock_;
        known = split->place;
      }
    } else if (parsed.subject == ownDn && parsed.specialSubject.empty()) {
      // An entry's own dn, which its values often name, is new with every entry: a plain one is
      // split once and written straight from its text into each value that names it. Such
      // values are not kept as split: the next entry's differ.
      if (own_.text != ownDn && !FillOwn(ownDn)) return false;
      if (ownPlain_) {
        WritePlain(ownParts_, &out->subject);
      } else {
        CopySpelling(own_.name, &out->subject);
      }
      // A full typed dn names one entry alone: the one it is the dn of.
      out->subjectId = ownId;
      return true;
    } else if (split != nullptr) {
      Keep(text, parsed, split);
      parsed = split->parts;
    }
    if (!parsed.specialSubject.empty()) {
      out->subject.clear();
      return true;
    }
    if (known == nullptr) {
      known = Parsed(parsed.subject);
      if (known == nullptr) return false;
      if (split != nullptr) {
        split->place = known;
        split->key = known->key;
      }
    }
    if (out->subject != known->name) CopySpelling(known->name, &out->subject);
    if (known->idVersion != version) {
      known->id = lookUp(known->name);
      known->idVersion = version;
    }
    out->subjectId = known->id;
    return true;
  }

 private:
  static constexpr std::size_t kPlaces = 8;
  struct Subject {
    std::string text;  // the DN as the value writes it; empty when the place is free
    DirName name;
    std::uint64_t used = 0;  // when it was last given
    std::uint64_t key = 0;   // given to this parse of the subject, its place in the low 4 bits
    EntryId id = kRootEntry;     // the entry name finds in the tree of idVersion
    std::uint64_t idVersion = 0;  // names version id was looked up at; 0 before any lookup
  };

  // A value as split last in its place among an entry's values, its parts views of text.
  static constexpr std::size_t kSplits = 16;
  struct SplitValue {
    std::string text;
    AclValueText parts;
    Subject* place = nullptr;  // where its DN subject was found, while key holds there
    std::uint64_t key = 0;
  };

  // Keeps the text of a value and its parts, split from that text, as split's own.
  static void Keep(std::string_view text, const AclValueText& parsed, SplitValue* split) {
    split->text.assign(text);
    const auto rebased = [&](std::string_view part) {
      return std::string_view(split->text.data() + (part.data() - text.data()), part.size());
    };
    split->parts = parsed;
    split->parts.subject = rebased(parsed.subject);
    split->parts.protectedAttrName = rebased(parsed.protectedAttrName);
    split->place = nullptr;
    split->key = 0;
  }

  // Writes the components of from over those of to, in their room.
  static void CopySpelling(const DirName& from, DirName* to) {
    to->resize(from.size());
    for (std::size_t i = 0; i < from.size(); ++i) {
      NameComponent& component = (*to)[i];
      component.type.resize(from[i].type.size());
      from[i].type.copy(component.type.data(), from[i].type.size());
      component.value.resize(from[i].value.size());
      from[i].value.copy(component.value.data(), from[i].value.size());
    }
  }

  // Writes the components of a plain DN over those of to, in their room.
  static void WritePlain(const PlainDn& from, DirName* to) {
    to->resize(from.size);
    for (std::size_t i = 0; i < from.size; ++i) {
      NameComponent& component = (*to)[i];
      component.type.resize(from.parts[i].type.size());
      from.parts[i].type.copy(component.type.data(), from.parts[i].type.size());
      component.value.resize(from.parts[i].value.size());
      from.parts[i].value.copy(component.value.data(), from.parts[i].value.size());
    }
  }

  // Takes an entry's own dn into its place, keyed anew: a plain one split where its copy there
  // stands, any other parsed; false (the place then free) when it is no DN.
  bool FillOwn(std::string_view dn) {
    own_.text.assign(dn);
    ownPlain_ = SplitPlainDn(own_.text, &ownParts_);
    if (!ownPlain_) {
      std::string fault;
      if (!ParseAclSubject(dn, &own_.name, &fault)) {
        own_.text.clear();
        return false;
      }
    }
    own_.key = (++parses_ << 4) | kPlaces;
    return true;
  }

  // Returns the place that holds the DN text parsed, parsing it into the place used least
  // lately when none does; null when it is no DN.
  Subject* Parsed(std::string_view dn) {
    // The values of an entry that name one subject often stand side by side.
    if (last_ != nullptr && last_->text == dn) {
      last_->used = ++clock_;
      return last_;
    }
    Subject* next = &subjects_.front();
    for (Subject& known : subjects_) {
      if (!known.text.empty() && known.text == dn) {
        known.used = ++clock_;
        last_ = &known;
        return &known;
      }
      if (known.used < next->used) next = &known;
    }
    last_ = nullptr;
    if (!Fill(dn, next)) return nullptr;
    next->used = ++clock_;
    last_ = next;
    return next;
  }

  // Parses a DN into a place, keyed anew; false (the place then free) when it is no DN.
  bool Fill(std::string_view dn, Subject* place) {
    place->text.clear();
    place->key = 0;
    place->idVersion = 0;
    std::string fault;
    if (!ParseAclSubject(dn, &place->name, &fault)) return false;
    place->text.assign(dn);
    // A key is never given twice, and keys of subjects held at once differ in their low four
    // bits, which tell the places apart.
    place->key = (++parses_ << 4) | static_cast<std::uint64_t>(place - &subjects_[0]);
    return true;
  }

  std::array<Subject, kPlaces> subjects_;
  std::array<SplitValue, kSplits> splits_;  // by the value's place among the entry's
  // The dn of an entry read lately, a place of its own: the values of other entries seldom name
  // it. Its name is kept split in ownParts_, views of own_.text, when it is plain.
  Subject own_;
  bool ownPlain_ = false;
  PlainDn ownParts_;
  Subject* last_ = nullptr;  // the place found or filled last, when it holds a subject
  std::uint64_t clock_ = 0;
  std::uint64_t parses_ = 0;  // subjects parsed into a place so far
};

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

class LdifStore final : public SettledAtStartStore, public PauseListener {
 public:
  explicit LdifStore(DiskInterface* disk) : disk_(disk), journal_(disk), lock_(disk) {
    AddPauseListener(this);
  }
  ~LdifStore() override { RemovePauseListener(this); }
  bool Open(const std::string& path, std::string* error);

  // While the run may stop for a while, others may use the tree.
  void BeforePause() override { lock_.Release(); }

  NWDSCCODE LookUp(const DirName& name, EntryId* id) override;
  NWDSCCODE NameOf(EntryId id, DirName* name) override;
  NWDSCCODE BaseClassOf(EntryId id, std::string* baseClass) override;
  NWDSCCODE Search(EntryId base, SearchScope scope, const std::vector<ValueMatch>& matches,
                   std::unique_ptr<SearchCursor>* cursor) override;
  NWDSCCODE ReadAcl(EntryId id, std::vector<StoredAclValue>* values) override;
  // A change is in the journal before it returns: nothing is kept on its way.
  NWDSCCODE ApplyModify(EntryId id, const std::vector<AclChange>& changes) override;
  // A loaded tree's names never change (changes touch ACLs only): only a tree read again may
  // name its entries otherwise.
  std::uint64_t NamesVersion() const override { return namesVersion_; }
  // The tree's names change only with its names version, so the client holds what it gave back.
  void NoteGivenBack(const DirName& /*meant*/, EntryId /*id*/) override {}
  NWDSCCODE Close() override;

 private:
  bool Prepare(bool exclusive, std::string* error);
  bool LoadTree(std::string* error);
  bool TreeChanged(bool* changed);
  NWDSCCODE Hold(bool exclusive);
  void LetGo();
  NWDSCCODE CatchUp(bool exclusive, std::uint64_t size);
  NWDSCCODE CutTail(bool exclusive, std::uint64_t size, bool torn);
  void Replay(const JournalRecord& record);
  NWDSCCODE Fold();
  // Makes the journal at the first change; false when it cannot be made.
  bool MakeJournal();

  DiskInterface* disk_;    // every file call goes through it
  std::string path_;       // the tree file, symbolic links resolved
  std::string shownPath_;  // the path as given, for messages
  ChangeJournal journal_;
  TreeLock lock_;  // held from the first call after a pause until the next pause
  RecentSubjects subjects_;
  std::unique_ptr<TreeModel> model_;
  TreeIdentity identity_;         // the version of the tree file model_ was read from
  std::uint64_t journalEnd_ = 0;  // journal bytes model_ holds
  std::uint64_t namesVersion_ = 0;  // counts the trees read into model_
  bool stale_ = true;             // the tree file must be read (again) before the next use
  std::string loadError_;         // why reading the tree file failed
  bool writable_ = false;
  std::vector<AclSlot> slots_;  // room one ACL read after another uses
  // Room one modification after another uses.
  EntryPlan plan_;
  std::string dn_;
  std::string record_;
};

bool LdifStore::Open(const std::string& path, std::string* error) {
  shownPath_ = path;
  const std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr),
                                                          &std::free);
  if (real == nullptr) {
    *error = path + ": cannot open the tree file: " + std::strerror(errno);
    return false;
  }
  path_ = real.get();
  // A tree file without write permission bits is read-only even for a user who could override
  // them; no journal is made beside it.
  struct stat st;
  if (disk_->StatPath(path_, true, &st) != 0 || !S_ISREG(st.st_mode)) {
    *error = (path) + ": cannot read the tree file: not a regular file";
    return false;
  }
  const TreeOwner owner = OwnerOf(st);
  const bool treeWritable = (st.st_mode & 0222) != 0 && disk_->Access(path_, W_OK) == 0 &&
                            disk_->Access(FolderOf(path_), W_OK) == 0;
  // Whoever may write the folder can put anything at the names the store uses beside the tree;
  // what is not a plain file of the tree file's owner there is never followed, read or written.
  const std::string journalPath = JournalPathFor(path_);
  journal_.Place(journalPath, owner, treeWritable);
  std::string problem;
  if (!journal_.Open(&problem)) {
    *error = (journalPath) + ": refused as the change journal: " + problem;
    return false;
  }
  bool leftovers = false;
  if (treeWritable) {
    for (const std::string& temporary : {FoldPathFor(path_), journalPath + ".new"}) {
      bool present = false;
      if (!CheckBesideTree(disk_, temporary, owner, &present, &problem)) {
        *error = (temporary) + ": refused as a temporary file of the fold: " + problem;
        return false;
      }
      leftovers = leftovers || present;
    }
  }
  if (!Prepare(false, error)) return false;
  // The journal is made by the first change (MakeJournal), so a run that changes nothing leaves
  // no file beside the tree.
  writable_ = treeWritable && (journal_.Fd() < 0 || journal_.IsWritable());
  // Changes a run left in the journal go into the tree file now, and what a fold that died
  // left beside the tree goes.
  if (writable_ && (leftovers || model_->HasChanges()) && Hold(true) == SUCCESSFUL) {
    if (model_->HasChanges()) {
      Fold();
      LetGo();
    } else {
      RemoveLeftover(disk_, FoldPathFor(path_), owner);
      RemoveLeftover(disk_, journalPath + ".new", owner);
    }
  }
  return true;
}

bool LdifStore::Prepare(bool exclusive, std::string* error) {
  if (Hold(exclusive) == SUCCESSFUL) return true;
  *error = loadError_.empty() ? (JournalPathFor(path_)) +
                                    ": cannot read the change journal: " + std::strerror(errno)
                              : loadError_;
  return false;
}

bool LdifStore::LoadTree(std::string* error) {
  FileHandle file;
  std::unique_ptr<char[]> text;
  std::size_t size = 0;
  struct stat st;
  // Not blocking: whatever was put in the tree file's place is looked at before it is read.
  bool read = file.Open(disk_, path_, O_RDONLY | O_NONBLOCK) && file.Stat(&st);
  if (read && !S_ISREG(st.st_mode)) {
    errno = EINVAL;
    read = false;
  }
  // A tree too large to hold is refused from its size, before anything is read.
  if (read && !TreeModel::CanLoad(static_cast<std::uint64_t>(st.st_size))) {
    errno = EFBIG;
    read = false;
  }
  if (read) {
    // The text is the largest piece of the model: it gets its room whole, and the read is the
    // first to touch it. A NUL ends it, as it ends a string.
    size = static_cast<std::size_t>(st.st_size);
    text = std::make_unique_for_overwrite<char[]>(size + 1);
    AdviseHugePages(text.get(), size + 1);
    read = file.ReadAll(text.get(), size, 0);
    text[size] = '\0';
  }
  if (!read) {
    const int savedErrno = errno;
    *error = shownPath_ + ": cannot read the tree file: " +
             (savedErrno == EFBIG ? "it is larger than 2 GiB" : std::strerror(savedErrno));
    return false;
  }
  file.Close();
  auto model = std::make_unique<TreeModel>();
  unsigned long line = 0;
  std::string fault;
  if (!model->Load(std::move(text), size, &line, &fault)) {
    *error = shownPath_ + ":" + std::to_string(line) + ": " + fault;
    return false;
  }
  model_ = std::move(model);
  ++namesVersion_;
  ForgetSubject(&plan_);
  identity_ = IdentityOf(st);
  journalEnd_ = 0;
  stale_ = false;
  return true;
}

bool LdifStore::TreeChanged(bool* changed) {
  struct stat st;
  if (disk_->StatPath(path_, true, &st) != 0) return false;
  *changed = !(IdentityOf(st) == identity_);
  return true;
}

NWDSCCODE LdifStore::Hold(bool exclusive) {
  if (lock_.Keeps(exclusive)) return SUCCESSFUL;
  // What other runs did is caught up with once, when the lock is taken; while this run holds it
  // nobody else changes the tree.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    if (!lock_.Held()) journal_.CloseRetired();
    if (!lock_.Take(journal_.Fd(), exclusive)) return ERR_FATAL;
    NWDSCCODE ccode = ERR_FATAL;
    bool current = true;
    std::uint64_t size = 0;
    std::string problem;
    if (journal_.Fd() < 0) {
      // Another run may have made the journal since; else only someone else's fold can have
      // changed the tree: look at the file.
      if (!journal_.Open(&problem)) {
        lock_.Release();
        return ERR_FATAL;
      }
      if (journal_.Fd() >= 0) continue;
      bool changed = false;
      if (TreeChanged(&changed)) {
        if (changed) stale_ = true;
        ccode = CatchUp(exclusive, 0);
      }
    } else if (journal_.Look(&current, &size)) {
      if (!current) {
        // Another run folded the journal into a new tree file and put a new journal in its place.
        lock_.Release();
        if (!journal_.Reopen()) return ERR_FATAL;
        stale_ = true;
        continue;
      }
      ccode = CatchUp(exclusive, size);
    }
    // A run that could not catch up tries again from the start on its next call.
    if (ccode != SUCCESSFUL) lock_.Release();
    return ccode;
  }
  lock_.Release();
  return ERR_FATAL;
}

void LdifStore::LetGo() {
  lock_.Release();
  journal_.CloseRetired();
}

NWDSCCODE LdifStore::CatchUp(bool exclusive, std::uint64_t size) {
  if (stale_ && !LoadTree(&loadError_)) return ERR_FATAL;
  if (size < journalEnd_ && !LoadTree(&loadError_)) return ERR_FATAL;
  if (size == journalEnd_) return SUCCESSFUL;
  // Past the records lies the room a run reserved ahead, NUL bytes; whatever another run put
  // there since begins with a byte that is not NUL, its copy going from first byte to last.
  bool more = true;
  if (journalEnd_ > 0 && !journal_.HasDataAt(journalEnd_, &more)) return ERR_FATAL;
  if (!more) return CutTail(exclusive, size, false);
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
  std::uint64_t chunk = kFirstJournalPiece;
  bool torn = false;
  while (journalEnd_ < size) {
    const std::uint64_t to = std::min(size, journalEnd_ + chunk);
    if (!journal_.Read(journalEnd_, to, &text)) return ERR_FATAL;
    JournalScan scan;
    ScanJournal(text, journalEnd_ == 0, identity_, &scan);
    if (scan.stale) {
      // Left by a run that died between writing the new tree and replacing the journal: the
      // tree already holds these changes.
      if (!exclusive) return SUCCESSFUL;
      if (!journal_.Truncate(0)) return ERR_FATAL;
      journal_.MarkTailClean();
      return SUCCESSFUL;
    }
    if (scan.folding) {
      // A fold died after it put a new tree in place: read that, and start over with it.
      bool changed = false;
      if (!TreeChanged(&changed)) return ERR_FATAL;
      if (changed) {
        stale_ = true;
        return CatchUp(exclusive, size);
      }
    }
    for (const JournalRecord& record : scan.records) Replay(record);
    journalEnd_ += scan.end;
    // The records end at damage, at the first NUL byte or at the file's end.
    if (scan.damaged || scan.data < text.size() || to == size) {
      torn = scan.damaged || scan.end < scan.data;
      break;
    }
    // A record longer than the piece: take a longer piece.
    if (scan.end == 0 || chunk < kJournalChunk) chunk *= 2;
  }
  return CutTail(exclusive, size, torn);
}

NWDSCCODE LdifStore::CutTail(bool exclusive, std::uint64_t size, bool torn) {
  // A record a crash cut short is dropped before anything is appended after it, and so is
  // whatever the run that opened the journal finds past the records the first time: room a
  // killed run reserved, or what a power cut left of it, which need not be NUL bytes.
  if (!exclusive || journalEnd_ == size || (!torn && journal_.TailIsClean())) return SUCCESSFUL;
  // A journal whose first record was cut short is left empty, as before that record.
  if (journalEnd_ == JournalHeader(identity_).size()) journalEnd_ = 0;
  if (!journal_.Truncate(journalEnd_)) return ERR_FATAL;
  journal_.MarkTailClean();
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
  if (PlanEntryChanges(*model_, id, changes, &plan_) == SUCCESSFUL && HasRoomFor(*model_, plan_)) {
    CommitAclChanges(model_.get(), id, &plan_);
  }
}

NWDSCCODE LdifStore::Fold() {
  const std::string temporary = FoldPathFor(path_);
  struct stat st;
  if (disk_->StatPath(path_, true, &st) != 0) return ERR_FATAL;
  // The new tree file gets the owner, group and permission bits of the one it replaces.
  const TreeOwner owner = OwnerOf(st);
  FileHandle file;
  std::string problem;
  if (!CreateBesideTree(disk_, temporary, owner, owner.mode, true, &file, &problem)) {
    return ERR_FATAL;
  }
  std::uint64_t written = 0;
  bool ok = model_->Render(kFoldWrite, [&](std::string_view text) {
    if (!file.WriteAll(text, written)) return false;
    written += text.size();
    return true;
  });
  ok = ok && file.Sync();
  ok = file.Close() && ok;
  // The empty journal that goes with the new tree is made before the tree is put in place, so
  // that nothing can fail between the two.
  ok = ok && journal_.PrepareReplacement();
  // Should this run die between putting the new tree in place and replacing the journal, the
  // marker tells the others that their tree may be old.
  std::string marker = journalEnd_ == 0 ? JournalHeader(identity_) : std::string();
  marker += FoldMarker();
  ok = ok && journal_.Append(journalEnd_, marker);
  ok = ok && disk_->Rename(temporary, path_) == 0;
  if (!ok) {
    journal_.AbandonReplacement();
    disk_->Unlink(temporary);
    return ERR_FATAL;
  }
  // The rename must reach the disk before the journal is replaced. Should that fail, the old
  // journal stays: it names the old tree file, so every run knows its changes are in the new one.
  stale_ = true;
  if (!SyncFolderOf(disk_, path_)) {
    journal_.AbandonReplacement();
    return ERR_FATAL;
  }
  journal_.CommitReplacement();
  // The next call reads the new file; reading it now would hold two trees in memory at once.
  return SUCCESSFUL;
}

NWDSCCODE LdifStore::LookUp(const DirName& name, EntryId* id) {
  return model_->LookUpLoaded(name, id) ? SUCCESSFUL : ERR_NO_SUCH_ENTRY;
}

NWDSCCODE LdifStore::NameOf(EntryId id, DirName* name) {
  if (id == kRootEntry || !model_->IsEntry(id)) {
    name->clear();
    return id == kRootEntry ? SUCCESSFUL : ERR_NO_SUCH_ENTRY;
  }
  // The model writes over the parts name has, so that a search's results reuse their room.
  model_->NameOf(id, name);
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
  const NWDSCCODE ccode = Hold(false);
  if (ccode != SUCCESSFUL) return ccode;
  if (base != kRootEntry && !model_->IsEntry(base)) return ERR_NO_SUCH_ENTRY;
  std::vector<EntryId> found;
  model_->Search(base, scope, matches, &found);
  *cursor = std::make_unique<FileSearchCursor>(this, std::move(found));
  return SUCCESSFUL;
}

NWDSCCODE LdifStore::ReadAcl(EntryId id, std::vector<StoredAclValue>* values) {
  NWDSCCODE ccode = Hold(false);
  // [Root] is there, but the file has no entry for it and so no ACL.
  if (ccode == SUCCESSFUL && id == kRootEntry) ccode = ERR_NO_SUCH_ATTRIBUTE;
  if (ccode == SUCCESSFUL && !model_->IsEntry(id)) ccode = ERR_NO_SUCH_ENTRY;
  if (ccode != SUCCESSFUL) {
    values->clear();
    return ccode;
  }
  model_->AclOf(id, &slots_);
  const std::string_view ownDn = model_->DnTextOf(id);
  // The values there are written over, so that their room serves again.
  values->resize(slots_.size());
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    const auto lookUp = [this](const DirName& name) {
      EntryId found = kRootEntry;
      return model_->LookUpLoaded(name, &found) ? found : kRootEntry;
    };
    if (!subjects_.ToStoredValue(i, model_->Text(slots_[i].text), ownDn, id, namesVersion_,
                                 lookUp, &(*values)[i])) {
      values->clear();
      return ERR_FATAL;
    }
  }
  return values->empty() ? ERR_NO_SUCH_ATTRIBUTE : SUCCESSFUL;
}

NWDSCCODE LdifStore::ApplyModify(EntryId id, const std::vector<AclChange>& changes) {
  if (!model_->IsEntry(id)) return ERR_NO_SUCH_ENTRY;
  NWDSCCODE ccode = Hold(writable_);
  if (ccode != SUCCESSFUL) return ccode;
  ccode = PlanEntryChanges(*model_, id, changes, &plan_);
  if (ccode != SUCCESSFUL) return ccode;
  if (plan_.edits.empty()) return SUCCESSFUL;
  if (!writable_) return ERR_FATAL;
  if (journal_.Fd() < 0) {
    // The first change of the run makes the journal and takes its lock; what others did in
    // the meantime is caught up with, and the change planned again on that.
    if (!MakeJournal()) return ERR_FATAL;
    ccode = Hold(true);
    if (ccode != SUCCESSFUL) return ccode;
    if (!model_->IsEntry(id)) return ERR_NO_SUCH_ENTRY;
    ccode = PlanEntryChanges(*model_, id, changes, &plan_);
    if (ccode != SUCCESSFUL) return ccode;
    if (plan_.edits.empty()) return SUCCESSFUL;
  }
  if (!HasRoomFor(*model_, plan_)) return ERR_NOT_ENOUGH_MEMORY;
  // The journal names the entry by its name written as a dn; most files spell it so already.
  const std::string_view plainDn = model_->PlainDnOf(id);
  if (!plainDn.empty()) {
    dn_.assign(plainDn);
  } else if (!NameToDnText(model_->NameOf(id), &dn_)) {
    return ERR_FATAL;
  }
  // The record goes to the journal in one piece, the header first in a journal still empty.
  record_.clear();
  if (journalEnd_ == 0) record_ = JournalHeader(identity_);
  if (!AppendJournalRecord(&record_, dn_, plan_.edits)) return ERR_NOT_ENOUGH_MEMORY;
  if (!journal_.Append(journalEnd_, record_)) return ERR_FATAL;
  CommitAclChanges(model_.get(), id, &plan_);
  journalEnd_ += record_.size();
  return SUCCESSFUL;
}

bool LdifStore::MakeJournal() {
  lock_.Release();
  std::string problem;
  // One that cannot be given the tree file's owner is not made, and the tree is then read-only
  // for this run.
  if (!journal_.Create(&problem) || journal_.Fd() < 0) {
    writable_ = false;
    return false;
  }
  // Another run may have folded changes into the tree file since it was read.
  bool changed = false;
  if (!TreeChanged(&changed)) return false;
  if (changed) stale_ = true;
  return true;
}

NWDSCCODE LdifStore::Close() {
  NWDSCCODE ccode = SUCCESSFUL;
  // Without a journal nothing was changed and nothing waits to be folded.
  if (writable_ && journal_.Fd() >= 0) {
    ccode = Hold(true);
    if (ccode == SUCCESSFUL && model_->HasChanges()) ccode = Fold();
    // A journal that stays (the fold failed) is left as runs at rest leave it, without the room
    // reserved ahead; room left over costs the next run nothing but a cut.
    if (lock_.Held()) journal_.CutRoom(journalEnd_);
  }
  // The directory is closed: the tree is the others' until the next call.
  LetGo();
  return ccode;
}

NWDSCCODE FileSearchCursor::Next(FoundEntry* entry, bool* done) {
  *done = next_ == found_.size();
  if (*done) return SUCCESSFUL;
  const EntryId id = found_[next_];
  NWDSCCODE ccode = store_->NameOf(id, &entry->name);
  if (ccode == SUCCESSFUL) ccode = store_->BaseClassOf(id, &entry->baseClass);
  if (ccode != SUCCESSFUL) return ccode;
  entry->id = id;
  ++next_;
  return SUCCESSFUL;
}

}  // namespace

std::string JournalPathFor(const std::string& treePath) { return treePath + ".journal"; }

std::string FoldPathFor(const std::string& treePath) { return treePath + ".new"; }

std::unique_ptr<TreeStore> OpenLdifStore(const std::string& path, std::string* error) {
  return OpenLdifStore(path, &SystemDisk(), error);
}

std::unique_ptr<TreeStore> OpenLdifStore(const std::string& path, DiskInterface* disk,
                                         std::string* error) {
  auto store = std::make_unique<LdifStore>(disk);
  if (!store->Open(path, error)) return nullptr;
  return store;
}

}  // namespace larkspur
