#include "engine/name_compare.h"

namespace larkspur {

namespace {

char FoldAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

bool SameNameNoCase(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    if (FoldAsciiLetter(*a) != FoldAsciiLetter(*b)) return false;
  }
  return *a == *b;
}

}  // namespace larkspur
