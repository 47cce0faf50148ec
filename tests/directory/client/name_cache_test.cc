/*
 * Checks when a name cache may answer from what it holds and when it has to forget. Refresh states
 * the basis the names stand on (a store, a version, a name context and flags) and comes before the
 * other calls. A given-back name is looked up with GivenBack, which also yields the hash that
 * PlaceGivenBack takes to store it; found names are kept by batch, after StartBatch. The tests
 * change one part of a basis, run without a version, or ask for near misses of a stored name.
 */
#include "directory/client/name_cache.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace larkspur {
namespace {

const NamesBasis kBasis = {1, 7, "Sales.Acme", 0};
const DirName kBob = {{"cn", "Bob"}, {"ou", "Sales"}, {"o", "Acme"}};

// Fills the cache with one of each kind of name it holds, standing on kBasis.
void Fill(NameCache* names) {
  names->Refresh(kBasis);
  names->Tail().known = true;
  std::uint64_t hash = 0;
  // An ASSERT that fails here leaves only this helper, so the calling test itself goes on.
  ASSERT_EQ(nullptr, names->GivenBack(kBob, &hash));
  // The miss above has still set hash, and the new entry is filled in through the reference.
  NameCache::GivenName& given = names->PlaceGivenBack(hash, kBob);
  given.text = "Bob";
  given.found = true;
  given.id = 3;
  names->StartBatch();
  names->KeepFound("Bob", 3);
}

// What the cache answers for each kind of name, from what Fill put in.
struct Answers {
  bool tail = false;
  bool given = false;
  bool found = false;
};

Answers Ask(NameCache* names) {
  Answers answers;
  answers.tail = names->Tail().known;
  std::uint64_t hash = 0;
  answers.given = names->GivenBack(kBob, &hash) != nullptr;
  EntryId id = kRootEntry;
  answers.found = names->FindFound("Bob", &id);
  return answers;
}

TEST(NameCache, AnEntryAnswersOnlyWhileEveryPartOfItsBasisStaysTheSame) {
  struct Case {
    const char* what;
    NamesBasis basis;
    bool answers;
  };
  // Apart from the first, each row differs from kBasis in one part. The name context is compared
  // as spelled, so sales.acme counts as another one.
  const Case kCases[] = {
      {"the same basis", kBasis, true},
      {"another store", {2, 7, "Sales.Acme", 0}, false},
      {"another version of the names", {1, 8, "Sales.Acme", 0}, false},
      {"another name context", {1, 7, "Acme", 0}, false},
      {"the name context in another case", {1, 7, "sales.acme", 0}, false},
      {"other flags", {1, 7, "Sales.Acme", 4}, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    NameCache names;
    Fill(&names);
    names.Refresh(c.basis);
    const Answers answers = Ask(&names);
    EXPECT_EQ(c.answers, answers.tail);
    EXPECT_EQ(c.answers, answers.given);
    EXPECT_EQ(c.answers, answers.found);
    // Back on the first basis, what was forgotten stays forgotten.
    names.Refresh(kBasis);
    EXPECT_EQ(c.answers, Ask(&names).given);
  }
}

TEST(NameCache, WithoutAVersionOnlyTheLatestBatchsNamesAreHeld) {
  NameCache names;
  // A version of 0 stands for having none: a given-back name can still be placed, but the next
  // GivenBack misses.
  names.Refresh({1, 0, "Sales.Acme", 0});
  std::uint64_t hash = 0;
  ASSERT_EQ(nullptr, names.GivenBack(kBob, &hash));
  names.PlaceGivenBack(hash, kBob).text = "Bob";
  EXPECT_EQ(nullptr, names.GivenBack(kBob, &hash));
  // A name a search's batch gave back stands for its result until the next batch.
  names.StartBatch();
  names.KeepFound("Bob", 3);
  EntryId id = kRootEntry;
  EXPECT_TRUE(names.FindFound("Bob", &id));
  EXPECT_EQ(3u, id);
  names.StartBatch();
  EXPECT_FALSE(names.FindFound("Bob", &id));
  // What the context's name adds to a canonical name depends on the context alone.
  names.Tail().known = true;
  names.Refresh({1, 0, "Sales.Acme", 0});
  EXPECT_TRUE(names.Tail().known);
}

TEST(NameCache, AGivenBackNameAnswersOnlyForTheSameSpelling) {
  struct Case {
    const char* what;
    DirName asked;
    bool found;
  };
  // With the split moved, the values of both names still join to User1Dept0Bench, so only the
  // bounds between the parts tell them apart.
  const std::vector<Case> kCases = {
      {"the same spelling", {{"cn", "User1"}, {"ou", "Dept0"}, {"o", "Bench"}}, true},
      {"a value in another case", {{"cn", "user1"}, {"ou", "Dept0"}, {"o", "Bench"}}, false},
      {"a type in another case", {{"CN", "User1"}, {"ou", "Dept0"}, {"o", "Bench"}}, false},
      {"no types", {{"", "User1"}, {"", "Dept0"}, {"", "Bench"}}, false},
      {"the text split elsewhere", {{"cn", "User1D"}, {"ou", "ept0"}, {"o", "Bench"}}, false},
      {"a part less", {{"cn", "User1"}, {"ou", "Dept0"}}, false},
      {"a part more", {{"cn", "User1"}, {"ou", "Dept0"}, {"o", "Bench"}, {"c", "x"}}, false},
      {"a longer value", {{"cn", "User10"}, {"ou", "Dept0"}, {"o", "Bench"}}, false},
  };
  const DirName kept = {{"cn", "User1"}, {"ou", "Dept0"}, {"o", "Bench"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    NameCache names;
    names.Refresh(kBasis);
    std::uint64_t hash = 0;
    // Called only for the hash, as the name is not there yet.
    names.GivenBack(kept, &hash);
    names.PlaceGivenBack(hash, kept).text = "User1.Dept0.Bench";
    const NameCache::GivenName* given = names.GivenBack(c.asked, &hash);
    ASSERT_EQ(c.found, given != nullptr);
    if (given != nullptr) {
      EXPECT_EQ("User1.Dept0.Bench", given->text);
    }
  }
  // Long values, past a word's eight bytes, and empty ones.
  NameCache names;
  names.Refresh(kBasis);
  const DirName longName = {{"cn", "A rather long common name"}, {"", ""}, {"o", "Organisation"}};
  std::uint64_t hash = 0;
  names.GivenBack(longName, &hash);
  names.PlaceGivenBack(hash, longName).text = "long";
  ASSERT_NE(nullptr, names.GivenBack(longName, &hash));
  DirName changed = longName;
  // Index 20 is the blank before "name", in the third run of eight bytes; the length stays 25, so
  // only the content there differs.
  changed[0].value[20] = 'N';
  EXPECT_EQ(nullptr, names.GivenBack(changed, &hash));
}

}  // namespace
}  // namespace larkspur
