#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "directory/rules/bounded_cache.h"
#include "directory/rules/tree_store.h"

namespace larkspur {

/// What every name a context worked out stands on: the store it was asked of, the version of
/// that store's names (see TreeStore::NamesVersion), and the context's name and flags.
struct NamesBasis {
  std::uint64_t store = 0;    // which store the session opened (its count of stores opened)
  std::uint64_t version = 0;  // of the store's names; 0 when they may change at any time
  std::string contextText;    // the name context as it was set, code page 850
  std::uint32_t flags = 0;    // the DCK_FLAGS value
  bool operator==(const NamesBasis&) const = default;
};

/// The names one context has worked out, in one place with one rule: everything held stands on
/// one NamesBasis, and once any part of the basis differs (Refresh) everything is forgotten. The
/// names given back depend on the tree, so they are held only while the store's names are at a
/// version; the names a search's latest batch gave back stand for their results on any store;
/// what the context's name adds to a canonical name depends on the context alone, and is held
/// for any store.
class NameCache {
 public:
  /// Forgets everything held when the basis given is not the one it stands on, and stands on
  /// that basis then. The only place anything held is forgotten.
  void Refresh(std::uint64_t store, std::uint64_t version, std::string_view contextText,
               std::uint32_t flags) {
    // Nearly every call finds the basis as it was: that is seen here, without a call.
    if (store == basis_.store && version == basis_.version && flags == basis_.flags &&
        contextText == basis_.contextText) {
      return;
    }
    StandOn(store, version, contextText, flags);
  }
  void Refresh(const NamesBasis& basis) {
    Refresh(basis.store, basis.version, basis.contextText, basis.flags);
  }
  const NamesBasis& Basis() const { return basis_; }

  /// What the context's name adds to the canonical name of a name of its own components.
  struct ContextTail {
    bool known = false;  // text and plain were worked out
    bool plain = false;  // text is printable ASCII without '{', as the client's text spells it
    std::string text;
  };
  ContextTail& Tail() { return tail_; }

  /// A name given back for a full name: the text, and the entry the full name finds.
  struct GivenName {
    std::string text;
    bool found = false;  // id is the entry the full name finds
    EntryId id = kRootEntry;
  };
  /// Returns the name given back for a full name spelled as object, or null when none is held;
  /// *hash is then what PlaceGivenBack takes for it. entry is the entry object finds when the
  /// caller knows it from the store (else kRootEntry): the name is then held by that entry,
  /// which costs less to hash than the name, and still given only for the same spelling.
  const GivenName* GivenBack(const DirName& object, std::uint64_t* hash,
                             EntryId entry = kRootEntry);
  /// Returns the place for the name given back for object (of the hash GivenBack gave), for the
  /// caller to fill before the next call: held from then on, or, while the store's names have no
  /// version, room for one name that is not held.
  GivenName& PlaceGivenBack(std::uint64_t hash, const DirName& object);

  /// A search's batch of results begins: the names the batch before found are forgotten.
  void StartBatch() {
    foundCount_ = 0;
    foundNext_ = 0;
  }
  /// Holds the name utf8 the batch gave back for entry id (nothing when the name is not the same
  /// bytes in code page 850). A name given back stands for its entry on any store, so this is
  /// held also while the store's names have no version; the store may forget the entry then,
  /// which the caller checks.
  void KeepFound(std::string_view utf8, EntryId id);
  /// Gives the entry of a name (code page 850) the latest batch gave back. False when not held.
  bool FindFound(const char* text, EntryId* id);

 private:
  // Forgets everything held and stands on the basis given (Refresh found it differs).
  void StandOn(std::uint64_t store, std::uint64_t version, std::string_view contextText,
               std::uint32_t flags);

  // A name given back, by a hash of its spelling: the objects a search gives, whose ACLs often
  // name them, and the trustees an ACL read gives, the same few over and over.
  struct Given {
    std::string spelling;  // the object's values and types, each after its length
    GivenName name;
  };
  struct Found {
    std::string text;
    EntryId id = 0;
  };

  NamesBasis basis_;
  ContextTail tail_;
  BoundedCache<Given, 64, 4> given_;
  GivenName unheld_;  // see PlaceGivenBack
  std::vector<Found> found_;    // the batch's names in order; its room serves the next batch
  std::size_t foundCount_ = 0;  // names of this batch in found_
  std::size_t foundNext_ = 0;   // where the next name is looked for first
};

}  // namespace larkspur
