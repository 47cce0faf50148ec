#include "directory/rules/tree_compare.h"

#include "pc/utf8.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace larkspur {

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldLetter(a[i]) != FoldLetter(b[i])) return false;
  }
  return true;
}

bool MatchesPattern(std::string_view pattern, std::string_view text) {
  // Iterative match with one backtrack point: the last '*' seen and where its run ended. A '\'
  // makes the byte after it a plain one; one that ends the pattern stands for itself.
  std::size_t p = 0;
  std::size_t t = 0;
  std::size_t starAt = std::string_view::npos;
  std::size_t starText = 0;
  while (t < text.size()) {
    if (p < pattern.size()) {
      if (pattern[p] == '*') {
        starAt = p++;
        starText = t;
        // A star that ends the pattern takes the rest of the text, whatever it is.
        if (p == pattern.size()) return true;
        continue;
      }
      const std::size_t plain = pattern[p] == '\\' && p + 1 < pattern.size() ? p + 1 : p;
      if (FoldLetter(pattern[plain]) == FoldLetter(text[t])) {
        p = plain + 1;
        ++t;
        continue;
      }
    }
    if (starAt == std::string_view::npos) return false;
    p = starAt + 1;
    t = ++starText;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

namespace {

constexpr std::uint64_t kEveryByte = 0x0101010101010101ull;  // 1 in each of the eight bytes

// Folds the letters a to z among eight bytes to upper case all at once, as FoldLetter folds one:
// a byte whose top bit is clear and whose value lies from 'a' to 'z' loses 0x20, and every other
// byte stays. The sums below stay within each byte (seven bits plus at most 0x1F), so no carry
// reaches the next byte.
std::uint64_t FoldWord(std::uint64_t word) {
  constexpr std::uint64_t kTopBits = 0x80 * kEveryByte;
  const std::uint64_t low = word & ~kTopBits;
  const std::uint64_t fromA = low + (0x80 - 'a') * kEveryByte;     // top bit set from 'a' on
  const std::uint64_t pastZ = low + (0x80 - 'z' - 1) * kEveryByte;  // top bit set past 'z'
  const std::uint64_t letters = fromA & ~pastZ & ~word & kTopBits;
  return word - (letters >> 2);  // 0x80 >> 2 is 0x20, in the same byte
}

// Takes eight more bytes into the hash: the multiply carries each bit to the ones above it, and
// the shift brings the upper half, which every byte reaches, down to the low bits tables take.
std::uint64_t HashStep(std::uint64_t hash, std::uint64_t word) {
  hash = (hash ^ word) * 0x9E3779B97F4A7C15ull;
  return hash ^ (hash >> 32);
}

// The last one to seven bytes of a text as one word, without a copy of variable length: two
// loads of four bytes that may overlap, or the first, middle and last of up to three. Every byte
// is in the word, so for a given length no two texts give the same word.
std::uint64_t TailWord(const char* at, std::size_t left) {
  if (left >= 4) {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    std::memcpy(&first, at, 4);
    std::memcpy(&last, at + left - 4, 4);
    return first | static_cast<std::uint64_t>(last) << 32;
  }
  return static_cast<unsigned char>(at[0]) | static_cast<unsigned char>(at[left / 2]) << 8 |
         static_cast<std::uint64_t>(static_cast<unsigned char>(at[left - 1])) << 16;
}

}  // namespace

std::size_t HashNoCase(std::string_view text) {
  // Eight folded bytes at a time, then the last few; the length goes in first, so that texts of
  // different lengths cannot make the same words.
  std::uint64_t hash = HashStep(0, text.size());
  const char* at = text.data();
  std::size_t left = text.size();
  for (; left >= 8; at += 8, left -= 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, at, 8);
    hash = HashStep(hash, FoldWord(word));
  }
  if (left != 0) hash = HashStep(hash, FoldWord(TailWord(at, left)));
  return hash;
}

bool IsValidUtf8(std::string_view text) { return IsUtf8(text); }

bool TypesMatch(std::string_view a, std::string_view b) {
  if (a.empty() || b.empty()) return true;
  const bool joinedA = a.find('+') != std::string_view::npos;
  const bool joinedB = b.find('+') != std::string_view::npos;
  if (!joinedA && !joinedB) return EqualsNoCase(a, b);
  if (joinedA != joinedB) return false;
  for (;;) {
    const std::size_t endA = std::min(a.find('+'), a.size());
    const std::size_t endB = std::min(b.find('+'), b.size());
    const std::string_view partA = a.substr(0, endA);
    const std::string_view partB = b.substr(0, endB);
    if (!partA.empty() && !partB.empty() && !EqualsNoCase(partA, partB)) return false;
    if ((endA == a.size()) != (endB == b.size())) return false;
    if (endA == a.size()) return true;
    a.remove_prefix(endA + 1);
    b.remove_prefix(endB + 1);
  }
}

bool SameName(const DirName& a, const DirName& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!EqualsNoCase(a[i].value, b[i].value) || !TypesMatch(a[i].type, b[i].type)) return false;
  }
  return true;
}

}  // namespace larkspur
