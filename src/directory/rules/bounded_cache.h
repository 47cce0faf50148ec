#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace larkspur {

/// A cache of at most Sets x Ways values, each found by a 64-bit hash of its key and a check of
/// the key itself. A hash picks a set; within the set the value used least lately gives way to a
/// new one. The owner says when what it holds goes stale and calls Clear then; the cache keeps no
/// rule of its own. Value is default-constructible and keeps its room from one use to the next.
template <typename Value, std::size_t Sets, std::size_t Ways>
class BoundedCache {
 public:
  static_assert(Sets > 0 && (Sets & (Sets - 1)) == 0, "Sets is a power of two");
  static_assert(Ways > 0);

  /// Returns the value held for hash that same(value) accepts, marked as used now; null when
  /// none is held.
  template <typename Same>
  Value* Find(std::uint64_t hash, const Same& same) {
    for (Slot& place : SetOf(hash)) {
      if (place.used != 0 && place.hash == hash && same(place.value)) {
        place.used = ++clock_;
        return &place.value;
      }
    }
    return nullptr;
  }

  /// Returns the place for a new value of hash: a free one of its set, else the one used least
  /// lately. The caller writes the value (its room is the old value's) before the next call.
  Value& Place(std::uint64_t hash) {
    std::array<Slot, Ways>& set = SetOf(hash);
    Slot* oldest = &set.front();
    for (Slot& place : set) {
      if (place.used < oldest->used) oldest = &place;
    }
    oldest->hash = hash;
    oldest->used = ++clock_;
    return oldest->value;
  }

  /// Forgets every value; their room stays for the values to come.
  void Clear() {
    for (auto& set : sets_) {
      for (Slot& place : set) place.used = 0;
    }
  }

 private:
  struct Slot {
    std::uint64_t hash = 0;
    std::uint64_t used = 0;  // when it was last found or placed; 0 for a free place
    Value value{};
  };
  std::array<Slot, Ways>& SetOf(std::uint64_t hash) { return sets_[hash & (Sets - 1)]; }

  std::array<std::array<Slot, Ways>, Sets> sets_{};
  std::uint64_t clock_ = 0;
};

}  // namespace larkspur
