#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "directory/file/tree_files.h"
#include "directory/rules/acl_changes.h"
#include "pc/disk_interface.h"

namespace larkspur {

/// What tells one version of the tree file from another.
struct TreeIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modifiedSeconds = 0;
  std::int64_t modifiedNanoseconds = 0;
  bool operator==(const TreeIdentity&) const = default;
};

/// Returns the identity a file's status gives.
TreeIdentity IdentityOf(const struct stat& st);

/// One modification as the journal holds it: an LDIF change record.
struct JournalRecord {
  std::string dn;                      // the entry's DN as the tree spells it
  std::vector<JournalChange> changes;  // in order
};

/// Returns the first lines of a journal that belongs to the tree file identity names.
std::string JournalHeader(const TreeIdentity& identity);
/// Returns the block a fold appends to the journal before it replaces the tree file.
std::string_view FoldMarker();
/// Appends a change record, ended by an empty line. Returns false when out of memory.
bool AppendJournalRecord(std::string* out, const JournalRecord& record);
/// Appends the change record of the changes to the entry dn names, as the one above.
bool AppendJournalRecord(std::string* out, std::string_view dn,
                         const std::vector<JournalChange>& changes);

/// What the new bytes of a journal hold.
struct JournalScan {
  bool stale = false;    // the header names another tree file
  bool folding = false;  // a fold began after these records: the tree file may be new
  bool damaged = false;  // a record was not well formed; nothing after it is taken
  std::vector<JournalRecord> records;
  std::size_t end = 0;   // bytes of whole, well-formed records (and the header)
  std::size_t data = 0;  // bytes before the first NUL, where room reserved ahead begins
};
/// Reads the whole records of text (from the journal's start, header first, when atStart), up
/// to its first NUL byte.
void ScanJournal(std::string_view text, bool atStart, const TreeIdentity& tree, JournalScan* scan);

/// The journal file beside the tree: appended under the exclusive lock, replaced by a fold.
class ChangeJournal {
 public:
  explicit ChangeJournal(DiskInterface* disk);
  ~ChangeJournal() { AbandonReplacement(); }
  ChangeJournal(const ChangeJournal&) = delete;
  ChangeJournal& operator=(const ChangeJournal&) = delete;

  /// Sets the journal's path, whom it must belong to (the tree file's owner, whose group and
  /// permission bits a new journal gets), and whether this run may write it.
  void Place(const std::string& path, const TreeOwner& owner, bool mayWrite);
  /// Opens the journal at its path, never through a link. Returns false with the problem when
  /// something other than a regular file of the tree file's owner is there; when nothing is,
  /// returns true with no journal open.
  bool Open(std::string* problem);
  /// Makes the journal, new and exclusively, when there is none. Returns false with the problem.
  bool Create(std::string* problem);
  /// Opens the file now at the journal's path, as after a fold replaced it; false on failure.
  bool Reopen();
  /// Returns the descriptor to lock, or -1 when there is no journal.
  int Fd() const { return file_.Fd(); }
  /// Returns true when records can be appended.
  bool IsWritable() const { return writable_; }
  /// Reads whether the open journal is still the one at its path, and its size, all of which
  /// the run may then take as written or reserved; false on failure. Call at each lock taken.
  bool Look(bool* current, std::uint64_t* size);
  /// Tells whether a byte other than NUL stands at offset at; false on failure.
  bool HasDataAt(std::uint64_t at, bool* data) const;
  /// Reads bytes [from, to). Returns false on failure.
  bool Read(std::uint64_t from, std::uint64_t to, std::string* text) const;
  /// Puts text at offset at (the records' end, NUL bytes from there on), through a mapping of
  /// room reserved ahead, else with a write. On failure leaves the journal as it was (a write
  /// the disk took part of is cut back to at) and returns false.
  bool Append(std::uint64_t at, std::string_view text);
  /// Cuts the journal to size. Returns false on failure.
  bool Truncate(std::uint64_t size);
  /// Cuts off the room reserved past end, the records' end. Returns false on failure.
  bool CutRoom(std::uint64_t end);
  /// Returns true when all past the records this run knows of is known to be NUL bytes: this
  /// journal was made by this run, or MarkTailClean was called since it was opened.
  bool TailIsClean() const { return tailClean_; }
  /// Notes that what followed the records was cut off or found to be NUL bytes.
  void MarkTailClean() { tailClean_ = true; }
  /// Makes the empty journal that replaces this one when a fold ends; false on failure.
  bool PrepareReplacement();
  /// Puts the prepared journal at the path; the old one stays open (and locked) until retired.
  void CommitReplacement();
  /// Drops the prepared journal of a fold that failed.
  void AbandonReplacement();
  /// Closes the descriptors of replaced journals; call only when no lock is held on them.
  void CloseRetired();

 private:
  enum class Room { Ready, Refused, Unavailable };
  // Makes sure that [at, end) is in the file and mapped, reserving room ahead when it is not.
  // Unavailable: no room can be reserved or mapped here, and records are written instead.
  Room MakeRoom(std::uint64_t at, std::uint64_t end);
  // Reserves [room_, size), leaving the file as it was on failure (errno set).
  bool Reserve(std::uint64_t size);
  // Drops what this run knew of the open journal, before another file takes its place.
  void Forget();

  DiskInterface* disk_;
  std::string path_;
  TreeOwner owner_;
  bool mayWrite_ = false;
  FileHandle file_;
  bool writable_ = false;
  bool tailClean_ = false;
  std::uint64_t room_ = 0;   // the file's size: records, then room reserved ahead (NUL bytes)
  std::uint64_t piece_;      // how much room the next reservation adds
  bool mappable_ = true;     // room can be reserved and mapped where the journal lives
  FileMapping mapping_;      // of the stretch of the open journal where records go next
  FileHandle next_;                  // the prepared replacement
  std::vector<FileHandle> retired_;  // replaced journals not closed yet
};

}  // namespace larkspur
