#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "directory/rules/tree_store.h"

typedef struct hmac_hd_st* gnutls_hmac_hd_t;

namespace larkspur {

/// What one search has given, in a few bytes per object whatever the size of the directory: a
/// keyed hash of each object's name (its parent's components and its own), so that no object is
/// given twice, and of each naming value under its parent, so that the search can tell whether
/// an object's typeless name could reach a sibling it gave before. The key is drawn from the
/// system's random source for each search, so a server cannot craft names whose hashes agree;
/// two names that differ agree only by a chance of about one in 2^64.
class GivenObjects {
 public:
  GivenObjects();
  ~GivenObjects();
  GivenObjects(const GivenObjects&) = delete;
  GivenObjects& operator=(const GivenObjects&) = delete;

  /// How a name stands to those given before.
  enum class Seen {
    Again,   // the same name was given before: leave it out
    Alone,   // no sibling given before, and no entry noted as unlisted, shares its naming value
    Shared,  // one may: a sibling of another naming type with the same value, an unlisted
             // entry, or a name of a type outside the naming types (whose siblings' values the
             // search does not tell apart); its typeless name must be asked of the server
  };
  /// Notes a name the search gives (fully typed, as the server spells it).
  Seen Add(const DirName& name);

  /// Notes an entry in the search's scope that its filter does not bring, but that a typeless
  /// name of a sibling could reach; ForgetUnlisted ends what one step of the search noted.
  void NoteUnlisted(const DirName& name);
  /// True when an entry noted as unlisted shares the parent and naming value of name.
  bool IsUnlisted(const DirName& name);
  void ForgetUnlisted() { unlisted_.clear(); }

 private:
  // The keyed hash of the parent's components and the folded naming value of name; with the
  // type (folded), of those and the type.
  std::uint64_t ValueKey(const DirName& name);
  std::uint64_t TypedKey(const DirName& name);
  std::uint64_t Mac(const std::string& text);
  // The table a key belongs in, by its top bits.
  std::vector<std::uint64_t>& TableOf(std::uint64_t key) { return tables_[key >> kTableShift]; }
  bool Holds(std::uint64_t key);
  void Insert(std::uint64_t key);
  void Grow(std::vector<std::uint64_t>* table);

  gnutls_hmac_hd_t mac_ = nullptr;
  std::uint8_t key_[32] = {};
  std::string room_;                   // the text a hash is taken of
  // The keys in tables of their own, each grown apart from the others, so that a growth never
  // holds more than a small table twice; in each, open addressing, 0 an empty slot.
  static constexpr int kTableShift = 58;
  std::vector<std::vector<std::uint64_t>> tables_;
  std::vector<std::size_t> used_;
  std::unordered_set<std::uint64_t> unlisted_;  // value keys of this step's unlisted entries
  bool otherTypes_ = false;  // a name of a type outside the naming types was given
};

}  // namespace larkspur
