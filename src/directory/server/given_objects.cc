#include "directory/server/given_objects.h"

#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>
#include <sys/random.h>

#include <array>
#include <cstring>
#include <string_view>

#include "directory/rules/tree_compare.h"

namespace larkspur {
namespace {

// The naming types a typeless name is looked for under, each with a code kept in the low bits
// of a name's key, so that the names of one naming value under one parent share the rest of
// their key and sit side by side in the table. Code 7 is any other type.
constexpr std::array<std::string_view, 7> kNamingTypes = {"cn", "uid", "ou", "o", "c", "l", "dc"};
constexpr std::uint64_t kCodeBits = 7;
constexpr std::uint64_t kOtherType = 7;
constexpr std::size_t kFirstSlots = 32;

std::uint64_t TypeCode(std::string_view type) {
  for (std::size_t i = 0; i < kNamingTypes.size(); ++i) {
    if (EqualsNoCase(type, kNamingTypes[i])) return i;
  }
  return kOtherType;
}

// A name's part as the key folds it: letters A to Z in one case, each value after its length so
// that no two names give the same text.
void AppendFolded(std::string_view text, std::string* out) {
  out->append(std::to_string(text.size()));
  out->push_back(':');
  for (char c : text) out->push_back(FoldLetter(c));
}

void DrawKey(std::uint8_t* key, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = getrandom(key + got, size - got, 0);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  // The library's own generator draws from the same source where getrandom cannot.
  if (got < size) gnutls_rnd(GNUTLS_RND_KEY, key, size);
}

}  // namespace

GivenObjects::GivenObjects()
    : tables_(std::size_t{1} << (64 - kTableShift), std::vector<std::uint64_t>(kFirstSlots, 0)),
      used_(tables_.size(), 0) {
  DrawKey(key_, sizeof key_);
  if (gnutls_hmac_init(&mac_, GNUTLS_MAC_SHA256, key_, sizeof key_) != 0) mac_ = nullptr;
}

GivenObjects::~GivenObjects() {
  if (mac_ != nullptr) gnutls_hmac_deinit(mac_, nullptr);
}

std::uint64_t GivenObjects::Mac(const std::string& text) {
  std::uint8_t digest[32];
  // The output resets the state to the key alone, ready for the next text.
  if (mac_ == nullptr || gnutls_hmac(mac_, text.data(), text.size()) != 0) {
    gnutls_hmac_fast(GNUTLS_MAC_SHA256, key_, sizeof key_, text.data(), text.size(), digest);
  } else {
    gnutls_hmac_output(mac_, digest);
  }
  std::uint64_t value = 0;
  std::memcpy(&value, digest, sizeof value);
  // The low bits carry the type's code; 0 stays the empty slot.
  value &= ~kCodeBits;
  return value == 0 ? kCodeBits + 1 : value;
}

std::uint64_t GivenObjects::ValueKey(const DirName& name) {
  room_.clear();
  for (std::size_t i = 1; i < name.size(); ++i) {
    for (char c : name[i].type) room_.push_back(FoldLetter(c));
    room_.push_back('=');
    AppendFolded(name[i].value, &room_);
  }
  room_.push_back('\n');
  if (!name.empty()) AppendFolded(name.front().value, &room_);
  return Mac(room_);
}

std::uint64_t GivenObjects::TypedKey(const DirName& name) {
  ValueKey(name);
  room_.push_back('\n');
  if (!name.empty()) AppendFolded(name.front().type, &room_);
  return Mac(room_) | kOtherType;
}

bool GivenObjects::Holds(std::uint64_t key) {
  const std::vector<std::uint64_t>& table = TableOf(key);
  const std::size_t mask = table.size() - 1;
  for (std::size_t i = (key >> 3) & mask; table[i] != 0; i = (i + 1) & mask) {
    if (table[i] == key) return true;
  }
  return false;
}

void GivenObjects::Insert(std::uint64_t key) {
  std::vector<std::uint64_t>& table = TableOf(key);
  std::size_t& used = used_[key >> kTableShift];
  // At most seven in eight slots used: a probe then looks at a few neighbours.
  if ((used + 1) * 8 > table.size() * 7) Grow(&table);
  const std::size_t mask = table.size() - 1;
  std::size_t i = (key >> 3) & mask;
  while (table[i] != 0) i = (i + 1) & mask;
  table[i] = key;
  ++used;
}

void GivenObjects::Grow(std::vector<std::uint64_t>* table) {
  std::vector<std::uint64_t> old(table->size() * 2, 0);
  old.swap(*table);
  const std::size_t mask = table->size() - 1;
  for (std::uint64_t key : old) {
    if (key == 0) continue;
    std::size_t i = (key >> 3) & mask;
    while ((*table)[i] != 0) i = (i + 1) & mask;
    (*table)[i] = key;
  }
}

GivenObjects::Seen GivenObjects::Add(const DirName& name) {
  const std::uint64_t code = name.empty() ? kOtherType : TypeCode(name.front().type);
  if (code == kOtherType) {
    const std::uint64_t key = TypedKey(name);
    if (Holds(key)) return Seen::Again;
    Insert(key);
    otherTypes_ = true;
    return Seen::Shared;
  }
  const std::uint64_t value = ValueKey(name);
  const std::uint64_t key = value | code;
  // The names of this value under this parent, of every naming type, follow on from the slot
  // the value picks.
  bool shared = otherTypes_ || unlisted_.count(value) != 0;
  const std::vector<std::uint64_t>& table = TableOf(key);
  const std::size_t mask = table.size() - 1;
  for (std::size_t i = (key >> 3) & mask; table[i] != 0; i = (i + 1) & mask) {
    if (table[i] == key) return Seen::Again;
    shared = shared || (table[i] & ~kCodeBits) == value;
  }
  Insert(key);
  return shared ? Seen::Shared : Seen::Alone;
}

void GivenObjects::NoteUnlisted(const DirName& name) { unlisted_.insert(ValueKey(name)); }

bool GivenObjects::IsUnlisted(const DirName& name) {
  return !unlisted_.empty() && unlisted_.count(ValueKey(name)) != 0;
}

}  // namespace larkspur
