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
};

/// A directory name, object first and top last; empty is [Root].
using DirName = std::vector<NameComponent>;

/// An entry of the open tree. Entries are never added or removed, so an id stays valid.
using EntryId = std::uint32_t;
inline constexpr EntryId kRootEntry = 0xFFFFFFFFu;

/// One ACL value as the tree holds it. The subject is either a bracketed name
/// ("[Public]", kept in specialSubject) or the name of an object (subject).
struct StoredAclValue {
  std::string protectedAttrName;
  std::string specialSubject;  // "[Public]", "[Root]", ... or empty
  DirName subject;             // the subject's name as the tree spells it, when not special
  std::uint32_t privileges = 0;
};

/// One queued change of the ACL attribute.
struct AclChange {
  enum class Kind { Add, Remove };
  Kind kind = Kind::Add;
  StoredAclValue value;  // subject components may be typeless (empty type)
};

/// Scope of a search.
enum class SearchScope { Base = 0, Subordinates = 1, Subtree = 2 };

/// One comparison of a filter: the naming attribute (CN, OU, O, C, L) equals pattern ('*' any run).
struct ValueMatch {
  std::string attribute;
  std::string pattern;
};

/// The directory behind the client. Every call sees the latest state of the tree,
/// including changes other processes made to it.
class TreeStore {
 public:
  virtual ~TreeStore() = default;

  /// Finds the entry a full name (from [Root]) names; typeless components match any type.
  /// Returns 0, or ERR_NO_SUCH_ENTRY.
  virtual NWDSCCODE LookUp(const DirName& name, EntryId* id) = 0;

  /// Returns the full typed name of an entry as the tree spells it (empty for kRootEntry).
  virtual DirName NameOf(EntryId id) = 0;

  /// Returns the base class of an entry as NDS names it ("User", "Organizational Unit", "Top", ...).
  virtual std::string BaseClassOf(EntryId id) = 0;

  /// Lists in file order the entries in scope below base (kRootEntry for [Root]) that match any
  /// of the comparisons (every entry when matches is empty). Returns 0 or a completion code.
  virtual NWDSCCODE Search(EntryId base, SearchScope scope, const std::vector<ValueMatch>& matches,
                           std::vector<EntryId>* found) = 0;

  /// Gives the ACL values of an entry in stored order. Returns 0, or ERR_NO_SUCH_ATTRIBUTE
  /// when it has none.
  virtual NWDSCCODE ReadAcl(EntryId id, std::vector<StoredAclValue>* values) = 0;

  /// Applies the changes in order, all or none, durably before it returns 0. Returns 0 or
  /// ERR_NO_SUCH_ENTRY, ERR_NO_SUCH_ATTRIBUTE, ERR_DUPLICATE_VALUE, ERR_DUPLICATE_ACL,
  /// ERR_NO_SUCH_VALUE, or a nonzero code when the change could not be made safe on disk.
  virtual NWDSCCODE Modify(EntryId id, const std::vector<AclChange>& changes) = 0;

  /// Folds what was changed into the tree file. Returns 0 or a nonzero code (the changes stay safe).
  virtual NWDSCCODE Close() = 0;
};

/// Opens the LDIF tree at path. Returns null with a one-line message (file, line, fault) on failure.
std::unique_ptr<TreeStore> OpenLdifStore(const std::string& path, std::string* error);

}  // namespace larkspur
