#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "directory/rules/tree_store.h"

namespace larkspur {

/// The names a context's search gave back in its latest batch of results, each with the entry
/// it names. A name given back for a result reads, in the context it was given in, as that very
/// entry, so the caller that names the result next (to read or change it) is answered without
/// reading the name again. Only names of store whose names are at a version (see
/// TreeStore::NamesVersion, never 0) are kept, and only names that are the same in code page 850
/// as in UTF-8 (bytes below 128, no "{"), so that the text given back is the text asked for.
class FoundNames {
 public:
  /// Forgets every name: a new batch of results begins, in a context named contextText.
  void StartBatch(const TreeStore* store, std::uint64_t version, std::string_view contextText);
  /// Keeps the name utf8 given back for entry id in the batch.
  void Keep(std::string_view utf8, EntryId id);
  /// Gives the entry of a name given back lately as text (code page 850) in a context named
  /// contextText, when the store's names are still at the version the batch was given at.
  /// Returns false when the name is not kept.
  bool Find(const TreeStore* store, std::uint64_t version, std::string_view contextText,
            const char* text, EntryId* id);
  /// Returns true when names are kept.
  bool Kept() const { return store_ != nullptr && count_ != 0; }
  /// Forgets every name, as when the store is closed.
  void Clear() { store_ = nullptr; }

 private:
  struct Found {
    std::string text;
    EntryId id = 0;
  };
  const TreeStore* store_ = nullptr;  // null when nothing is kept
  std::uint64_t version_ = 0;
  std::string contextText_;
  std::vector<Found> found_;  // the batch's names in order; its room serves the next batch
  std::size_t count_ = 0;     // names of this batch in found_
  std::size_t next_ = 0;      // where the next name is looked for first
};

}  // namespace larkspur
