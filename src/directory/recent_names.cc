#include "directory/recent_names.h"

#include <cstring>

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
  for (Reading& reading : readings_) reading.used = 0;
  for (Given& given : given_) given.store = nullptr;
}

namespace {

bool SameSpelling(const DirName& a, const DirName& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].value != b[i].value || a[i].type != b[i].type) return false;
  }
  return true;
}

}  // namespace

const std::string* RecentNames::GivenBack(const TreeStore* store, std::uint64_t version,
                                          const DirName& object) {
  for (Given& given : given_) {
    if (given.store == store && given.version == version && SameSpelling(given.object, object)) {
      given.used = ++clock_;
      return &given.text;
    }
  }
  return nullptr;
}

void RecentNames::KeepGivenBack(const TreeStore* store, std::uint64_t version,
                                const DirName& object, const std::string& text) {
  // A place of another store or version is of no more use; else the one used least lately goes.
  Given* place = &given_.front();
  for (Given& given : given_) {
    if (given.store != store || given.version != version) {
      place = &given;
      break;
    }
    if (given.used < place->used) place = &given;
  }
  place->store = store;
  place->version = version;
  place->object = object;
  place->text = text;
  place->used = ++clock_;
}

}  // namespace larkspur
