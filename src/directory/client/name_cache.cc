#include "directory/client/name_cache.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "directory/rules/tree_compare.h"
#include "pc/ascii_run.h"

namespace larkspur {

void NameCache::StandOn(std::uint64_t store, std::uint64_t version, std::string_view contextText,
                        std::uint32_t flags) {
  basis_.store = store;
  basis_.version = version;
  basis_.contextText.assign(contextText);
  basis_.flags = flags;
  tail_.known = false;
  given_.Clear();
  StartBatch();
}

namespace {

// A name's spelling is of its parts' values and types in order, each text after its length, so
// that no two names are spelled alike; names spelled alike have the same HashName. Names are
// short: their bytes are compared a word at a time, without calls.

inline std::uint64_t Load8(const char* p) {
  std::uint64_t word = 0;
  std::memcpy(&word, p, sizeof word);
  return word;
}

inline std::uint32_t Load4(const char* p) {
  std::uint32_t word = 0;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// The bytes of a text of one to eight bytes as one word; shorter texts give some twice.
inline std::uint64_t ShortWord(const char* p, std::size_t n) {
  if (n >= 4) return Load4(p) | static_cast<std::uint64_t>(Load4(p + n - 4)) << 32;
  if (n == 0) return 0;
  return static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[n / 2]) << 8 |
         static_cast<unsigned char>(p[n - 1]) << 16;
}

inline bool SameBytes(const char* a, const char* b, std::size_t n) {
  if (n < 8) return ShortWord(a, n) == ShortWord(b, n);
  for (; n > 8; a += 8, b += 8, n -= 8) {
    if (Load8(a) != Load8(b)) return false;
  }
  return Load8(a + n - 8) == Load8(b + n - 8);
}

void SpellingOf(const DirName& name, std::string* spelling) {
  std::size_t size = 0;
  for (const NameComponent& part : name) {
    size += 2 * sizeof(std::uint32_t) + part.type.size() + part.value.size();
  }
  spelling->resize(size);
  char* out = spelling->data();
  const auto put = [&out](std::string_view text) {
    const auto length = static_cast<std::uint32_t>(text.size());
    std::memcpy(out, &length, sizeof length);
    if (!text.empty()) std::memcpy(out + sizeof length, text.data(), text.size());
    out += sizeof length + text.size();
  };
  for (const NameComponent& part : name) {
    put(part.value);
    put(part.type);
  }
}

bool SpelledAs(std::string_view spelling, const DirName& name) {
  constexpr std::size_t kLength = sizeof(std::uint32_t);
  const char* at = spelling.data();
  std::size_t left = spelling.size();
  // True when the spelling goes on with text (after its length); takes it off then.
  const auto take = [&at, &left](const std::string& text) {
    const std::size_t n = text.size();
    if (left < kLength + n || Load4(at) != n || !SameBytes(at + kLength, text.data(), n)) {
      return false;
    }
    at += kLength + n;
    left -= kLength + n;
    return true;
  };
  for (const NameComponent& part : name) {
    if (!take(part.value) || !take(part.type)) return false;
  }
  return left == 0;
}

// True when the code page 850 text and the UTF-8 text are the same bytes, none of them a
// terminator, so that a held text is compared with a text asked for up to its terminator.
bool SameInBothCodes(std::string_view text) {
  // Names are nearly always printable ASCII; the rest is looked at byte by byte.
  text.remove_prefix(PrintableAsciiRun(text, true));
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80 || c == '{' || c == '\0') return false;
  }
  return true;
}

// The results are named back in the order they were given, each maybe more than once: the
// name is looked for where the last one was found and a little past it.
constexpr std::size_t kLookAhead = 4;

}  // namespace

const NameCache::GivenName* NameCache::GivenBack(const DirName& object, std::uint64_t* hash,
                                                 EntryId entry) {
  if (basis_.version == 0) return nullptr;
  if (entry != kRootEntry) {
    // The high bit keeps these apart from the names' own hashes, mostly.
    const std::uint64_t mixed = (entry + 1ull) * 0x9E3779B97F4A7C15ull;
    *hash = (mixed ^ (mixed >> 29)) | (1ull << 63);
  } else {
    *hash = HashName(object);
  }
  const Given* given = given_.Find(*hash, [&object](const Given& held) {
    return SpelledAs(held.spelling, object);
  });
  return given == nullptr ? nullptr : &given->name;
}

NameCache::GivenName& NameCache::PlaceGivenBack(std::uint64_t hash, const DirName& object) {
  if (basis_.version == 0) return unheld_;
  Given& place = given_.Place(hash);
  SpellingOf(object, &place.spelling);
  return place.name;
}

void NameCache::KeepFound(std::string_view utf8, EntryId id) {
  if (utf8.empty() || !SameInBothCodes(utf8)) return;
  if (foundCount_ == found_.size()) found_.emplace_back();
  Found& found = found_[foundCount_++];
  found.text.assign(utf8);
  found.id = id;
}

bool NameCache::FindFound(const char* text, EntryId* id) {
  const std::size_t end = std::min(foundCount_, foundNext_ + kLookAhead);
  for (std::size_t at = foundNext_; at < end; ++at) {
    const Found& found = found_[at];
    // The terminators compared as well, the text is the same length without a scan for its end.
    if (std::strncmp(found.text.c_str(), text, found.text.size() + 1) == 0) {
      foundNext_ = at;
      *id = found.id;
      return true;
    }
  }
  return false;
}

}  // namespace larkspur
