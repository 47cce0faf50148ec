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
}

}  // namespace larkspur
