#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "directory/file/ldif_reader.h"
#include "directory/rules/bounded_cache.h"
#include "directory/rules/schema.h"
#include "directory/rules/tree_store.h"

namespace larkspur {

/// A piece of text kept by the model: in the tree text as read, or in the model's own arena.
struct TextRef {
  std::uint32_t offset = 0;
  std::uint32_t length = 0;  // the top bit set: the text is in the arena
};

/// One ACL value of an entry.
struct AclSlot {
  TextRef text;              // privileges#scope#subject#protectedAttrName
  std::int32_t origin = -1;  // its place among the entry's ACL lines as read, or -1 when added
};

/// One LDIF tree in memory, with the text as read so that unchanged parts go back as they were.
class TreeModel {
 public:
  /// Returns true when a tree text of size bytes is small enough to load (below 2 GiB).
  static bool CanLoad(std::uint64_t size);
  /// Builds the model from a tree file's text; false with line and fault for an invalid tree.
  bool Load(std::string text, unsigned long* faultLine, std::string* fault);
  /// As Load, taking over the size bytes of text and the NUL after them (room a read filled,
  /// never cleared first).
  bool Load(std::unique_ptr<char[]> text, std::size_t size, unsigned long* faultLine,
            std::string* fault);

  /// Returns the number of entries; ids run from 0 in file order.
  std::size_t Size() const { return entries_.size(); }
  /// Returns true when id names an entry.
  bool IsEntry(EntryId id) const { return id < entries_.size(); }

  /// Finds the entry a full name names (typeless components match any type); false when none.
  bool LookUp(const DirName& name, EntryId* id) const;
  /// As LookUp, once the tree is loaded and its names no longer change: the names looked up
  /// lately are kept with what they found, since the same few are asked for again and again.
  bool LookUpLoaded(const DirName& name, EntryId* id) const;
  /// Returns the full typed name of an entry as the tree spells it.
  DirName NameOf(EntryId id) const;
  /// Gives the full typed name of an entry as the tree spells it in name, using its room.
  void NameOf(EntryId id, DirName* name) const;
  /// Returns the dn of an entry exactly as the file spells it (blanks and escapes kept), decoded
  /// from base64 or unfolded where the file wrote it so.
  std::string_view DnTextOf(EntryId id) const { return Text(entries_[id].dn); }
  /// Returns the dn of an entry as NameToDnText writes its name, when the file spells it just
  /// so (each part plain letters, digits, '-', '.', '_' and inner blanks, the parents spelled as
  /// their own dns); empty when it may be written otherwise.
  std::string_view PlainDnOf(EntryId id) const;
  /// Returns the base class of an entry.
  const std::string& BaseClassOf(EntryId id) const;
  /// Returns true when an entry is a container above a naming context: a component of the dn
  /// of an entry whose parent is in no record, which has no ACL and cannot be changed.
  bool IsContainerAbove(EntryId id) const { return entries_[id].container; }
  /// Lists in file order the entries in scope below base that match any comparison.
  void Search(EntryId base, SearchScope scope, const std::vector<ValueMatch>& matches,
              std::vector<EntryId>* found) const;

  /// Returns the ACL values of an entry in stored order.
  std::vector<AclSlot> AclOf(EntryId id) const;
  /// Gives the ACL values of an entry in stored order in slots, reusing its room.
  void AclOf(EntryId id, std::vector<AclSlot>* slots) const;
  /// Returns the text of a piece the model keeps.
  std::string_view Text(TextRef ref) const;
  /// Keeps text in the arena and returns where.
  TextRef Keep(std::string_view text);
  /// Returns true when the arena has room for bytes more.
  bool CanKeep(std::size_t bytes) const;
  /// Replaces the ACL values of an entry.
  void SetAcl(EntryId id, const std::vector<AclSlot>& slots);

  /// Returns true when an entry differs from the text as read.
  bool HasChanges() const { return changedCount_ != 0; }
  /// Gives write the tree text, changed entries redone, in pieces of about piece bytes (a longer
  /// stretch of unchanged text whole); false when write failed.
  template <typename Write>
  bool Render(std::size_t piece, Write&& write) const;

  /// The attribute names this tree knows.
  KnownAttributes& Known() { return known_; }
  const KnownAttributes& Known() const { return known_; }

 private:
  struct Entry {
    std::uint64_t rawBegin = 0;  // the record's bytes in source_
    std::uint32_t rawLength = 0;
    std::uint32_t line = 0;  // line of its dn
    TextRef dn;              // its dn as the file spells it
    EntryId parent = kRootEntry;
    std::uint32_t classId = 0;   // into classNames_
    TextRef type;                // naming type of its RDN, as spelled
    TextRef value;               // naming value of its RDN, unescaped
    std::int8_t heldType = -1;   // the NDS naming type its naming attribute holds, or -1
    bool changed = false;        // beside heldType, so that an entry takes 64 bytes
    bool container = false;      // above a naming context: in no record, never written
    std::uint32_t aclFirst = 0;  // its ACL values: slots_[aclFirst, aclFirst + aclCount)
    std::uint32_t aclCount = 0;
    std::uint32_t hash = 0;  // SlotHash of its parent and naming value
  };
  struct LoadState;
  struct RecordRead;
  /// Marks no entry in the index and in lookups.
  static constexpr EntryId kNoEntry = 0xFFFFFFFEu;

  /// Reads the record the reader stands at; *firstRecord stays true past a run of comments.
  /// The steps of reading a record follow in order; each is false with line and fault for an
  /// invalid tree.
  bool ParseRecord(LdifRecordReader* reader, bool* firstRecord, LoadState* state,
                   unsigned long* faultLine, std::string* fault);
  /// Reads the dn line, past a first record's version line; *step End for no record.
  bool ReadDnLine(LdifRecordReader* reader, bool* firstRecord, LdifAttribute* attr,
                  LdifStep* step, unsigned long* faultLine, std::string* fault);
  /// Splits the dn where it stands, or parses it into state->name.
  bool PlaceDn(const LdifAttribute& attr, LoadState* state, RecordRead* read,
               unsigned long* faultLine, std::string* fault);
  /// Fills in the entry what its dn line gives.
  bool StartEntry(const LdifAttribute& attr, LoadState* state, RecordRead* read, Entry* entry,
                  unsigned long* faultLine, std::string* fault);
  /// Reads one attribute line after the dn.
  bool ReadLine(const LdifAttribute& attr, LoadState* state, RecordRead* read,
                const Entry& entry, unsigned long* faultLine, std::string* fault);
  void TakeClass(const LdifAttribute& attr, RecordRead* read) const;
  /// Checks and keeps one ACL value.
  bool ReadAclLine(const LdifAttribute& attr, LoadState* state, RecordRead* read,
                   unsigned long* faultLine, std::string* fault);
  /// Returns the place in classNames_ of the record's base class.
  std::uint32_t ClassIdOf(RecordRead& read, LoadState* state);
  /// Attaches the record's entry to its parent, or leaves it for the parent to come.
  bool AttachRead(const RecordRead& read, LoadState* state, unsigned long* faultLine,
                  std::string* fault);
  /// Gives in *parent the entry a full name names, making the containers above a naming
  /// context that the file lacks (from the top down) for the entry at line.
  bool PlaceAbove(const DirName& name, std::uint32_t line, EntryId* parent,
                  unsigned long* faultLine, std::string* fault);
  /// Gives each container above a naming context the place of the first entry below it in the
  /// file, and the children and searches that order.
  void OrderContainers();
  /// Returns true when entry a comes before entry b in file order, a container just before
  /// the first entry it holds.
  bool InFileOrder(EntryId a, EntryId b) const;
  /// Gives the entries, ACL values and index their room for the whole text, from what the
  /// first textRead bytes (linesRead lines) hold.
  void Reserve(std::size_t textRead, std::size_t linesRead);
  /// Lists in file order the entries in scope below base.
  void InScope(EntryId base, SearchScope scope, std::vector<EntryId>* candidates) const;
  /// Makes the index slots long (a power of two), placing again what it holds.
  void Rehash(std::size_t slots);
  bool Attach(EntryId id, EntryId parent, unsigned long* faultLine, std::string* fault);
  /// As Attach, with the entry's SlotHash below parent.
  bool Attach(EntryId id, EntryId parent, std::uint32_t hash, unsigned long* faultLine,
              std::string* fault);
  /// Returns where a piece of the tree text as read stands.
  TextRef InText(std::string_view text) const;
  /// Returns true when a piece the model keeps stands in the tree text as read.
  static bool StandsInText(TextRef ref);
  /// Calls visit with every entry below parent that name (relative to it) matches.
  template <typename Visit>
  void ForEachBelow(EntryId parent, std::span<const NameComponent> name, const Visit& visit) const;
  /// Lowers best to the first entry below parent that name matches.
  void FindBelow(EntryId parent, std::span<const NameComponent> name, EntryId* best) const;
  /// As FindBelow from the root, for a loaded tree (see containers_).
  void FindLoaded(const DirName& name, EntryId* best) const;
  /// Gives every entry below parent that name (relative to it) matches.
  void FindAllBelow(EntryId parent, std::span<const NameComponent> name,
                    std::vector<EntryId>* found) const;
  /// Returns true when name matches entry id and no other entry: each component matches it
  /// and is typed, or the entry is the only child of its parent with its value (any type).
  bool AnsweredBy(EntryId id, const DirName& name) const;
  /// Returns true when no other child of an entry's parent has its naming value (any type).
  bool SoleValue(EntryId id) const;
  std::size_t Slot(EntryId parent, std::string_view value) const;
  /// Returns the hash whose low bits Slot takes.
  static std::uint32_t SlotHash(EntryId parent, std::string_view value);
  void BuildChildren();
  void RenderEntry(const Entry& entry, std::vector<std::uint8_t>* kept, std::string* out) const;
  /// Sets (*kept)[i] for each ACL line as read, the i-th of the entry's, that stays.
  void MarkKeptLines(const Entry& entry, std::vector<std::uint8_t>* kept) const;
  /// Puts the ACL lines an entry adds at insertAt of its text as rendered into out.
  void InsertAddedLines(const Entry& entry, std::size_t insertAt, std::string* out) const;
  void CompactSlots();

  std::unique_ptr<char[]> sourceBytes_;  // the room of the tree text as read
  std::string_view source_;              // the tree text as read
  std::string arena_;   // texts decoded or added
  TextRef lastKept_;    // the text Keep put in the arena last; length 0 before any
  std::vector<Entry> entries_;
  std::vector<AclSlot> slots_;
  std::size_t liveSlots_ = 0;
  std::size_t changedCount_ = 0;
  std::vector<std::string> classNames_;
  struct NamingValue {
    EntryId id;
    std::int8_t type;  // the NDS naming type (index of C, O, OU, L, CN) the value is of
    TextRef value;
  };
  std::vector<NamingValue> namingValues_;  // by entry: values of CN, OU, O, C, L but the naming one
  std::vector<EntryId> index_;             // open addressing over (parent, folded naming value)
  std::size_t indexUsed_ = 0;              // entries in index_
  std::vector<std::uint32_t> childStart_;  // children of entry i: childList_[childStart_[i] ..)
  std::vector<EntryId> childList_;
  // Every entry in file order, when the tree has containers above a naming context (their ids
  // come after the file's entries); empty when ids are that order.
  std::vector<EntryId> fileOrder_;
  KnownAttributes known_;
  struct RecentLookUp {
    DirName name;       // as it was asked for, spelled as given
    EntryId found = 0;  // what it found, kNoEntry for nothing
  };
  // For LookUpLoaded: the names asked for lately, by a hash of the name, with room for the names
  // of a search's batch of results, looked up as they are listed and again as each is worked on.
  // The loaded entries keep their names, so what was found stays true.
  mutable BoundedCache<RecentLookUp, 256, 4> recentLookUps_;
  // For LookUpLoaded: the containers the name above an object's own part found last, since one
  // search result after another has the same.
  mutable bool containersHeld_ = false;
  mutable DirName containersName_;  // as it was asked for, spelled as given
  mutable std::vector<EntryId> containers_;
  // Entries by a hash of the values of their full name, as NameOf gave it out or a lookup found
  // it where the name matches that entry alone (AnsweredBy); room for a search's batch of
  // results, named back one by one, with or without types.
  mutable std::vector<EntryId> typedNames_;
  // For AnsweredBy: by entry, whether SoleValue holds (kSole, kShared), or kUnknown until asked.
  // The loaded entries keep their names, so what was found stays true.
  enum : std::uint8_t { kUnknown, kSole, kShared };
  mutable std::vector<std::uint8_t> soleValues_;
  // For PlainDnOf: the parent asked about last, and whether its dn is plain.
  mutable EntryId plainParent_ = kRootEntry;
  mutable bool plainParentDn_ = false;
};

template <typename Write>
bool TreeModel::Render(std::size_t piece, Write&& write) const {
  // Changed entries are redone straight into the piece being filled.
  std::string out;
  out.reserve(piece);
  const auto flush = [&] {
    if (out.empty()) return true;
    if (!write(std::string_view(out))) return false;
    out.clear();
    return true;
  };
  const auto copy = [&](std::string_view text) {
    if (out.size() + text.size() > piece && !flush()) return false;
    if (text.size() > piece) return write(text);
    out.append(text);
    return true;
  };
  std::size_t pos = 0;
  std::vector<std::uint8_t> kept;  // which ACL lines of a changed entry stay
  for (const Entry& entry : entries_) {
    if (!entry.changed) continue;
    if (entry.rawBegin > pos && !copy(source_.substr(pos, entry.rawBegin - pos))) return false;
    if (out.size() + entry.rawLength > piece && !flush()) return false;
    RenderEntry(entry, &kept, &out);
    pos = entry.rawBegin + entry.rawLength;
  }
  return (pos >= source_.size() || copy(source_.substr(pos))) && flush();
}

}  // namespace larkspur
