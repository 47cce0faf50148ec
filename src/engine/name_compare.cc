#include "engine/name_compare.h"

namespace larkspur {

namespace {

char FoldAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Skips the type of the component that starts at name: up to and with its first unescaped '='
// before the component ends; a typeless component stays whole.
const char* SkipType(const char* name) {
  for (const char* c = name; *c != '\0' && *c != '.'; ++c) {
    if (*c == '=') return c + 1;
    if (*c == '\\' && *++c == '\0') break;
  }
  return name;
}

}  // namespace

bool SameNameAnyType(const char* a, const char* b) {
  a = SkipType(a);
  b = SkipType(b);
  for (;; ++a, ++b) {
    if (FoldAsciiLetter(*a) != FoldAsciiLetter(*b)) return false;
    if (*a == '\0') return true;
    if (*a == '\\') {
      if (FoldAsciiLetter(*++a) != FoldAsciiLetter(*++b)) return false;
      if (*a == '\0') return true;
    } else if (*a == '.') {
      a = SkipType(a + 1) - 1;
      b = SkipType(b + 1) - 1;
    }
  }
}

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
