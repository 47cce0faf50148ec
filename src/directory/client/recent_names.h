#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "directory/nwds_codes.h"
#include "directory/rules/nds_name.h"
#include "directory/rules/tree_store.h"

namespace larkspur {

/// The names a context read lately, each as its text was given (code page 850) with what reading
/// it gave. Reading a name depends only on its text and the context's name, never on the tree, so
/// a name given back again and again (an object's name for its read and its change, the same few
/// trustees value after value) is read once; the tree is asked about it every time. It also keeps
/// the names it gave back lately, each with the version of the store's names it came from.
class RecentNames {
 public:
  struct Reading {
    std::string text;                     // the name as it was given
    std::uint64_t used = 0;               // when it was last asked for; 0 for a free place
    NWDSCCODE parsed = SUCCESSFUL;        // what parsing it returned
    NdsName name;                         // the parsed name, when parsed is 0
    bool resolved = false;                // full and special were filled
    NWDSCCODE resolveCode = SUCCESSFUL;   // what resolving it in the context returned
    DirName full;
    std::string special;
    bool canonicalized = false;           // canonical was filled
    NWDSCCODE canonicalCode = SUCCESSFUL; // what canonicalizing it returned
    std::string canonical;                // its canonical name in the client's text
  };

  /// Returns the reading of a name (parsed; the rest for the caller to fill once), reading it
  /// now when it is not among the recent ones.
  Reading& Read(const char* text);
  /// Forgets every reading and every name given back, as when the context's name or flags change.
  void Clear();

  /// What the context's name adds to the canonical name of a name of its own components, worked
  /// out once for the context (Clear() forgets it).
  struct ContextTail {
    bool known = false;  // text and plain were worked out
    bool plain = false;  // text is printable ASCII without '{', as the client's text spells it
    std::string text;
  };
  ContextTail& Tail() { return tail_; }

  /// Returns the name last given back in the context for a full name spelled as object, when it
  /// was worked out from the names of store at version (see TreeStore::NamesVersion, never 0);
  /// null when none is kept.
  const std::string* GivenBack(const TreeStore* store, std::uint64_t version,
                               const DirName& object);
  /// Keeps the name given back for object, worked out from the names of store at version.
  void KeepGivenBack(const TreeStore* store, std::uint64_t version, const DirName& object,
                     std::string_view text);
  /// As KeepGivenBack, for an object named by views of its parts.
  void KeepGivenBack(const TreeStore* store, std::uint64_t version,
                     std::span<const NamePartView> object, std::string_view text);

 private:
  // A name given back: the objects a search gives, whose ACLs often name them, and which
  // trustee names an ACL read gives, the same few (an administrator, [Public]) over and over.
  struct Given {
    const TreeStore* store = nullptr;  // null for a free place
    std::uint64_t version = 0;
    std::uint64_t hash = 0;  // of the object's spelling
    std::string spelling;    // the object's types and values, each after its length
    std::string text;
    std::uint64_t used = 0;
  };
  // The names given back are kept in sets picked by a hash of their spelling, with room for
  // a search's batch of objects beside the trustees.
  static constexpr std::size_t kGivenSets = 64;
  static constexpr std::size_t kGivenWays = 4;
  using GivenSet = std::array<Given, kGivenWays>;

  // The place for a name of a hash worked out from the names of store at version.
  Given& PlaceFor(const TreeStore* store, std::uint64_t version, std::uint64_t hash);

  ContextTail tail_;
  std::array<Reading, 8> readings_;
  std::array<GivenSet, kGivenSets> given_;
  std::uint64_t clock_ = 0;
};

}  // namespace larkspur
