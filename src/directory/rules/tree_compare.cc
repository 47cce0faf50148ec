#include "directory/rules/tree_compare.h"

#include "pc/utf8.h"

#include <algorithm>
#include <cstddef>

namespace larkspur {

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldLetter(a[i]) != FoldLetter(b[i])) return false;
  }
  return true;
}

bool MatchesPattern(std::string_view pattern, std::string_view text) {
  // Iterative match with one backtrack point: the last '*' seen and where its run ended.
  std::size_t p = 0;
  std::size_t t = 0;
  std::size_t starAt = std::string_view::npos;
  std::size_t starText = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starAt = p++;
      starText = t;
    } else if (p < pattern.size() && FoldLetter(pattern[p]) == FoldLetter(text[t])) {
      ++p;
      ++t;
    } else if (starAt != std::string_view::npos) {
      p = starAt + 1;
      t = ++starText;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::size_t HashNoCase(std::string_view text) {
  // FNV-1a over the folded bytes.
  std::size_t hash = 1469598103934665603ull;
  for (char c : text) {
    hash ^= static_cast<unsigned char>(FoldLetter(c));
    hash *= 1099511628211ull;
  }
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
