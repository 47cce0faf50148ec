#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "directory/nwds_codes.h"

namespace larkspur {

/// One component of a directory name, UTF-8 and unescaped. An empty type matches any naming type.
struct NameComponent {
  std::string type;   // naming type as spelled ("CN", "ou", ...), or empty
  std::string value;  // naming value
  // Two components are the same spelling when type and value are the same bytes.
  bool operator==(const NameComponent&) const = default;
};

/// A directory name, object first and top last; empty is [Root].
using DirName = std::vector<NameComponent>;

/// An entry the store has found. A store on a server knows only the entries used lately, so an
/// id is for the calls that follow its lookup: a store may forget it after many other lookups,
/// and then answers ERR_NO_SUCH_ENTRY. Callers look a name up again rather than keep ids.
using EntryId = std::uint32_t;
inline constexpr EntryId kRootEntry = 0xFFFFFFFFu;

/// One ACL value as the directory holds it. The subject is either a bracketed name
/// ("[Public]", kept in specialSubject) or the name of an object (subject).
struct StoredAclValue {
  std::string protectedAttrName;
  std::string specialSubject;  // "[Public]", "[Root]", ... or empty
  DirName subject;             // the subject's name as the directory spells it, when not special
  std::uint32_t privileges = 0;
  // The entry subject finds, as LookUp would give it, where the store knows it as it reads the
  // value; kRootEntry when it does not (a special subject, a subject not in the directory, or a
  // store that learns it only by a lookup). Callers go by the name then.
  EntryId subjectId = kRootEntry;
};

/// One queued change of the ACL attribute.
struct AclChange {
  enum class Kind { Add, Remove };
  Kind kind = Kind::Add;
  StoredAclValue value;  // subject components may be typeless (empty type)
};

/// Names a modification started and not yet finished (see TreeStore::StartModify); never 0.
using ModifyTicket = std::uint64_t;

/// Scope of a search.
enum class SearchScope { Base = 0, Subordinates = 1, Subtree = 2 };

/// One comparison of a filter: the naming attribute (CN, OU, O, C, L) equals pattern. In the
/// pattern '*' is any run of characters and '\\' makes the character after it a plain one: a
/// star or a backslash of the value is written "\\*" or "\\\\".
struct ValueMatch {
  std::string attribute;
  std::string pattern;
};

/// One object a search found.
struct FoundEntry {
  DirName name;           // its full typed name as the directory spells it
  std::string baseClass;  // as NDS names it ("User", "Organizational Unit", "Top", ...)
  // The entry its name finds, as LookUp would give it, so that the caller need not look the
  // name up again; kRootEntry when the store could not find it (an entry gone meanwhile).
  EntryId id = kRootEntry;
};

/// The results of one search, given one at a time in the directory's order. A cursor holds only
/// what it must to go on (a file's list of matches, a server's current page); no object comes
/// twice.
class SearchCursor {
 public:
  virtual ~SearchCursor() = default;

  /// Takes the next result into entry, or sets *done when there is none left. Returns 0 or a code
  /// (the cursor is then of no further use).
  virtual NWDSCCODE Next(FoundEntry* entry, bool* done) = 0;
};

/// The directory behind the client: a tree file or a directory server. Every call sees the
/// latest state of the directory, including changes others made to it; any call that asks the
/// directory can fail, and then returns a completion code.
class TreeStore {
 public:
  virtual ~TreeStore() = default;

  /// Finds the entry a full name (from [Root]) names; typeless components match any type, the
  /// first match in the directory's order winning. Returns 0, ERR_NO_SUCH_ENTRY, or a code.
  virtual NWDSCCODE LookUp(const DirName& name, EntryId* id) = 0;

  /// Gives the full typed name of an entry as the directory spells it (empty for kRootEntry).
  /// Returns 0, ERR_NO_SUCH_ENTRY, or a code.
  virtual NWDSCCODE NameOf(EntryId id, DirName* name) = 0;

  /// Gives the base class of an entry as NDS names it ("User", "Organizational Unit", "Top",
  /// ...). Returns 0, ERR_NO_SUCH_ENTRY, or a code.
  virtual NWDSCCODE BaseClassOf(EntryId id, std::string* baseClass) = 0;

  /// Starts a search of the entries in scope below base (kRootEntry for [Root]) that match any
  /// of the comparisons (every entry when matches is empty). Returns 0 with the cursor, or a code.
  virtual NWDSCCODE Search(EntryId base, SearchScope scope, const std::vector<ValueMatch>& matches,
                           std::unique_ptr<SearchCursor>* cursor) = 0;

  /// Gives the ACL values of an entry in stored order. Returns 0, ERR_NO_SUCH_ATTRIBUTE when it
  /// has none, or a code.
  virtual NWDSCCODE ReadAcl(EntryId id, std::vector<StoredAclValue>* values) = 0;

  /// Applies the changes in order, all or none, under the rules of PlanAclChanges. Returns 0 only
  /// when the directory holds the change for good; else ERR_NO_SUCH_ENTRY, ERR_NO_SUCH_ATTRIBUTE,
  /// ERR_DUPLICATE_VALUE, ERR_DUPLICATE_ACL, ERR_NO_SUCH_VALUE, or the code of what failed.
  /// It is a modification started and finished at once.
  NWDSCCODE Modify(EntryId id, const std::vector<AclChange>& changes) {
    return FinishModify(StartModify(id, changes));
  }

  /// Starts the modification Modify makes, without waiting for the directory's answer, so that
  /// the directory works on it while the caller goes on; the ticket names it for FinishModify.
  /// Every outcome comes from FinishModify. A store that can keep nothing on its way (a tree
  /// file applies and syncs at once) settles it here. A start on an entry that has a
  /// modification on its way finishes that one first: each change is planned on the one before.
  virtual ModifyTicket StartModify(EntryId id, const std::vector<AclChange>& changes) = 0;

  /// Finishes the modification of a ticket and returns exactly what Modify returns for it; the
  /// ticket is then forgotten. Modifications finish in the order they started: finishing one
  /// finishes those started before it first, each keeping its code for its own finish.
  /// ERR_INVALID_HANDLE for a ticket not started, or finished already.
  virtual NWDSCCODE FinishModify(ModifyTicket ticket) = 0;

  /// The most modifications worth having sent before the answer of the first is taken: 1 for a
  /// store that applies each one at once, where sending ahead would only hold back what the
  /// program shows; 0 where the store sets no limit of its own.
  virtual std::uint32_t ModifiesAhead() const { return 0; }

  /// Returns a number (never 0) that stays the same for as long as every name finds the entry it
  /// found and every entry keeps its name, and changes once they may have changed, so that what
  /// the client worked out from names can be kept meanwhile (see NameCache); 0 when the store
  /// cannot promise that from one call to the next (a directory server that others change).
  virtual std::uint64_t NamesVersion() const = 0;

  /// Tells the store that the client gave back a name for the entry id that means the full name
  /// meant (its components with types or without, as the client wrote them): a name given back
  /// stands for the entry it was given for, also where a sibling shares its naming value, so a
  /// LookUp of meant finds that entry from then on, or ERR_NO_SUCH_ENTRY once it is gone, while
  /// the store remembers it (a bounded number of names). A store whose names only change with
  /// its NamesVersion does nothing here: the client holds such names itself (see NameCache).
  virtual void NoteGivenBack(const DirName& meant, EntryId id) = 0;

  /// Ends the work on the directory (a tree file takes its changes in; a connection is let go),
  /// first finishing the modifications on their way, whose codes wait for their FinishModify.
  /// Returns 0 or a code; what Modify returned 0 for is kept either way.
  virtual NWDSCCODE Close() = 0;
};

}  // namespace larkspur
