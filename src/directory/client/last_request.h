#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace larkspur {

/// The bytes of the request a context's call read last, with what reading them gave. Reading a
/// request depends on its bytes and on what the outcome notes beside them (the name context it
/// was read in), so the same request, object after object, is read once.
template <typename Outcome>
class LastRequest {
 public:
  /// What reading gave when the request bytes are those kept last; null otherwise.
  const Outcome* Find(const std::uint8_t* bytes, std::size_t length) const {
    if (!held_ || length != bytes_.size() || std::memcmp(bytes, bytes_.data(), length) != 0) {
      return nullptr;
    }
    return &outcome_;
  }
  /// Keeps the request bytes with what reading them gave.
  void Keep(const std::uint8_t* bytes, std::size_t length, const Outcome& outcome) {
    bytes_.assign(bytes, bytes + length);
    outcome_ = outcome;
    held_ = true;
  }
  /// Forgets the request, as when what reading it gave is written over.
  void Forget() { held_ = false; }

 private:
  bool held_ = false;
  std::vector<std::uint8_t> bytes_;
  Outcome outcome_{};
};

}  // namespace larkspur
