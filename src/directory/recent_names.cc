/*
 * Keeps two caches whose places are reused, least lately used first: readings of names given as
 * CP850 text, and texts given back for an object's name in one store at one version. Both stamp
 * their places from the same clock_, so a larger stamp means a later use. KeepGivenBack doesn't
 * look for an equal place, so it belongs after a GivenBack that returned null for the same
 * arguments.
 */
#include "directory/recent_names.h"

#include <cstring>
#include <string_view>

#include "pc/code_page.h"

namespace larkspur {

// The reference points into the cache: a later Read that misses may overwrite it. A stamp of 0
// marks an empty place, which never matches and is taken first.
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
  // These flags told of the name held here before.
  reading.resolved = false;
  reading.canonicalized = false;
  return reading;
}

void RecentNames::Clear() {
  tail_.known = false;
  // Strings keep their room; only the marks that let a place match are reset.
  for (Reading& reading : readings_) reading.used = 0;
  for (GivenSet& set : given_) {
    for (Given& given : set) given.store = nullptr;
  }
}

namespace {

// Letter case counts here, so differently spelled names get separate places.
bool SameSpelling(const DirName& a, const DirName& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].value != b[i].value || a[i].type != b[i].type) return false;
  }
  return true;
}

// FNV-1a over the name's types and values as spelled, each part ended by a byte no text holds.
std::uint64_t SpellingHash(const DirName& name) {
  std::uint64_t hash = 14695981039346656037u;
  auto add = [&hash](std::string_view text) {
    for (const char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211u;
    // Without this end byte, "ab","c" and "a","bc" would hash alike.
    hash = (hash ^ 0xFFu) * 1099511628211u;
  };
  for (const NameComponent& component : name) {
    add(component.type);
    add(component.value);
  }
  return hash;
}

}  // namespace

const std::string* RecentNames::GivenBack(const TreeStore* store, std::uint64_t version,
                                          const DirName& object) {
  const std::uint64_t hash = SpellingHash(object);
  for (Given& given : given_[hash % kGivenSets]) {
    // The hash rules out most places cheaply; SameSpelling settles collisions.
    if (given.store == store && given.version == version && given.hash == hash &&
        SameSpelling(given.object, object)) {
      given.used = ++clock_;
      return &given.text;
    }
  }
  return nullptr;
}

void RecentNames::KeepGivenBack(const TreeStore* store, std::uint64_t version,
                                const DirName& object, const std::string& text) {
  const std::uint64_t hash = SpellingHash(object);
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
  place->object = object;
  place->text = text;
  place->used = ++clock_;
}

}  // namespace larkspur
