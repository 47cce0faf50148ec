#include "engine/name_compare.h"

namespace larkspur {

namespace {

char FoldAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

bool SameNameNoCase(const char* a, const char* b) {
  // Names are mostly spelled alike or differ at once: a letter is folded only where they differ.
  for (;; ++a, ++b) {
    if (*a == *b) {
      if (*a == '\0') return true;
    } else if (FoldAsciiLetter(*a) != FoldAsciiLetter(*b)) {
      return false;
    }
  }
}

}  // namespace larkspur
