#include "directory/client/found_names.h"

#include <algorithm>
#include <cstring>

#include "pc/ascii_run.h"

namespace larkspur {
namespace {

// True when the code page 850 text and the UTF-8 text are the same bytes, none of them a
// terminator, so that a kept text is compared with a text asked for up to its terminator.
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

void FoundNames::StartBatch(const TreeStore* store, std::uint64_t version,
                            std::string_view contextText) {
  store_ = version == 0 ? nullptr : store;
  version_ = version;
  contextText_.assign(contextText);
  count_ = 0;
  next_ = 0;
}

void FoundNames::Keep(std::string_view utf8, EntryId id) {
  if (store_ == nullptr || utf8.empty() || !SameInBothCodes(utf8)) return;
  if (count_ == found_.size()) found_.emplace_back();
  Found& found = found_[count_++];
  found.text.assign(utf8);
  found.id = id;
}

bool FoundNames::Find(const TreeStore* store, std::uint64_t version, std::string_view contextText,
                      const char* text, EntryId* id) {
  if (store_ == nullptr || store != store_ || version != version_ || contextText != contextText_) {
    return false;
  }
  const std::size_t end = std::min(count_, next_ + kLookAhead);
  for (std::size_t at = next_; at < end; ++at) {
    const Found& found = found_[at];
    // The terminators compared as well, the text is the same length without a scan for its end.
    if (std::strncmp(found.text.c_str(), text, found.text.size() + 1) == 0) {
      next_ = at;
      *id = found.id;
      return true;
    }
  }
  return false;
}

}  // namespace larkspur
