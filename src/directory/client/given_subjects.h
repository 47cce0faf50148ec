#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "directory/rules/tree_store.h"

namespace larkspur {

struct ClientContext;

/// The names a context's ACL reads gave back for their values' subjects. A subject's name
/// depends on its spelling, the context's name and flags and the entries the store's names find,
/// so the names of subjects the store keys (see StoredAclValue::subjectKey) are kept from one
/// read to the next while the store's names stay at a version (see TreeStore::NamesVersion).
class GivenSubjects {
 public:
  /// Starts the values of a read call in context; what was kept for another store, version of
  /// its names, name context or flags is forgotten.
  void StartRead(const ClientContext& context);
  /// Takes text as the name of the entry whose values the read gives, for the values that name
  /// it (see StoredAclValue::namesHolder): the name the context's search gave back for that
  /// entry, in the same context and flags, when text is that name (see LookUpClientName); null
  /// when the read's name is not known so. It serves while store's names stay at version.
  void HolderNamed(const char* text, const TreeStore* store, std::uint64_t version);
  /// Returns the name given back for the subject of a value of that read, as GiveBackName gives
  /// it, or its bracketed name; the text stays until the next call.
  std::string_view Of(const ClientContext& context, const StoredAclValue& value);

 private:
  struct Given {
    std::uint64_t key = 0;  // the subject's key; 0 for a free place
    std::string text;
  };
  // Places picked by a key's low bits, where a store keeps the place of a subject it holds.
  static constexpr std::size_t kPlaces = 16;

  const TreeStore* store_ = nullptr;
  std::uint64_t version_ = 0;  // of the store's names, when keys are used; else 0
  std::uint32_t flags_ = 0;
  std::string contextText_;
  std::array<Given, kPlaces> given_;
  // A subject without a key given back last in the read call, and its name: the values of one
  // trustee often stand together.
  const DirName* last_ = nullptr;
  std::string lastText_;
  bool holderKnown_ = false;
  const TreeStore* holderStore_ = nullptr;
  std::uint64_t holderVersion_ = 0;
  std::string holderText_;
};

}  // namespace larkspur
