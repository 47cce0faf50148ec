#include "directory/client/recent_names.h"

#include <cstring>
#include <string_view>

#include "directory/rules/tree_compare.h"
#include "pc/code_page.h"

namespace larkspur {

RecentNames::Reading& RecentNames::Read(const char* text) {
  const std::size_t length = std::strlen(text);
  Reading* oldest = &readings_.front();
  for (Reading& reading : readings_) {
    if (reading.used != 0 && reading.text.size() == length &&
        std::memcmp(reading.text.data(), text, length) == 0) {
      reading.used = ++clock_;
      return reading;
    }
    if (reading.used < oldest->used) oldest = &reading;
  }
  Reading& reading = *oldest;
  reading.text.assign(text, length);
  reading.used = ++clock_;
  reading.parsed = ParseNdsName(Cp850ToUtf8(reading.text), &reading.name);
  reading.resolved = false;
  reading.canonicalized = false;
  return reading;
}

void RecentNames::Clear() {
  tail_.known = false;
  for (Reading& reading : readings_) reading.used = 0;
  for (GivenSet& set : given_) {
    for (Given& given : set) given.store = nullptr;
  }
}

namespace {

// A name's spelling, as a hash and as text, is of its parts' values and types in order, each
// text after its length, so that no two names are spelled alike. Names are short: their bytes
// are taken a word at a time, without calls.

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

// Names spelled alike have the same HashName.
template <typename Part>
std::uint64_t SpellingHash(std::span<const Part> name) {
  return HashName(name);
}

template <typename Part>
void SpellingOf(std::span<const Part> name, std::string* spelling) {
  std::size_t size = 0;
  for (const Part& part : name) {
    size += 2 * sizeof(std::uint32_t) + std::string_view(part.type).size() +
            std::string_view(part.value).size();
  }
  spelling->resize(size);
  char* out = spelling->data();
  const auto put = [&out](std::string_view text) {
    const auto length = static_cast<std::uint32_t>(text.size());
    std::memcpy(out, &length, sizeof length);
    if (!text.empty()) std::memcpy(out + sizeof length, text.data(), text.size());
    out += sizeof length + text.size();
  };
  for (const Part& part : name) {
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

}  // namespace

const std::string* RecentNames::GivenBack(const TreeStore* store, std::uint64_t version,
                                          const DirName& object) {
  const std::uint64_t hash = SpellingHash(std::span<const NameComponent>(object));
  for (Given& given : given_[hash % kGivenSets]) {
    if (given.store == store && given.version == version && given.hash == hash &&
        SpelledAs(given.spelling, object)) {
      given.used = ++clock_;
      return &given.text;
    }
  }
  return nullptr;
}

RecentNames::Given& RecentNames::PlaceFor(const TreeStore* store, std::uint64_t version,
                                          std::uint64_t hash) {
  GivenSet& set = given_[hash % kGivenSets];
  // A place of another store or version is of no more use; else the one used least lately goes.
  Given* place = &set.front();
  for (Given& given : set) {
    if (given.store != store || given.version != version) {
      place = &given;
      break;
    }
    if (given.used < place->used) place = &given;
  }
  place->store = store;
  place->version = version;
  place->hash = hash;
  place->used = ++clock_;
  return *place;
}

void RecentNames::KeepGivenBack(const TreeStore* store, std::uint64_t version,
                                const DirName& object, std::string_view text) {
  const std::span<const NameComponent> parts(object);
  Given& place = PlaceFor(store, version, SpellingHash(parts));
  SpellingOf(parts, &place.spelling);
  place.text.assign(text);
}

void RecentNames::KeepGivenBack(const TreeStore* store, std::uint64_t version,
                                std::span<const NamePartView> object, std::string_view text) {
  Given& place = PlaceFor(store, version, SpellingHash(object));
  SpellingOf(object, &place.spelling);
  place.text.assign(text);
}

}  // namespace larkspur
