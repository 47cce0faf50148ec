#include "engine/name_checks.h"

#include <cstring>
#include <string_view>

#include "console/text_utils.h"
#include "engine/terminate.h"
#include "pc/display.h"

namespace larkspur {

namespace {

// Removed in this order, each wherever it stands and in any letter case.
constexpr std::string_view kTypePrefixes[] = {"C=", "CN=", "L=", "O=", "OU="};
// The most letters a prefix has before its '='.
constexpr std::size_t kMostPrefixLetters = 2;

char FoldLetter(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Every prefix ends in its only '=', so a removal takes an '=' and the letters just before it.
// When each '=' after the first has at least as many characters since the one before it as a
// prefix has letters, no removal brings other characters before a later '=', and each '=' goes
// with the first prefix whose letters stand before it: the removals in turn come to that.
bool EachEqualsStandsApart(const char* name) {
  const char* previous = nullptr;
  for (const char* equals = std::strchr(name, '='); equals != nullptr;
       equals = std::strchr(equals + 1, '=')) {
    if (previous != nullptr &&
        static_cast<std::size_t>(equals - previous - 1) < kMostPrefixLetters) {
      return false;
    }
    previous = equals;
  }
  return true;
}

// The length of the first prefix that ends at equals, within the characters from start; 0 when
// none does. The one-letter prefixes end in C, L or O and the two-letter ones in N or U, so the
// letter before the '=' tells which one can.
std::size_t PrefixEndingAt(const char* start, const char* equals) {
  if (equals == start) return 0;
  const char last = FoldLetter(equals[-1]);
  if (last == 'C' || last == 'L' || last == 'O') return 2;
  if (last != 'N' && last != 'U') return 0;
  if (equals - start < 2) return 0;
  const char before = FoldLetter(equals[-2]);
  return (last == 'N' ? before == 'C' : before == 'O') ? 3 : 0;
}

// Removes the prefixes in one pass over a name whose '=' characters stand apart.
void RemovePrefixesInOnePass(char* name) {
  char* write = name;
  const char* read = name;
  for (const char* equals = std::strchr(read, '='); equals != nullptr;
       equals = std::strchr(read, '=')) {
    const std::size_t prefix = PrefixEndingAt(read, equals);
    // The part before the prefix, or up to and with the '=' when no prefix ends there.
    const auto kept = static_cast<std::size_t>(equals + 1 - read) - prefix;
    if (write != read) std::memmove(write, read, kept);
    write += kept;
    read = equals + 1;
  }
  if (write != read) std::memmove(write, read, std::strlen(read) + 1);
}

}  // namespace

void CheckNameSyntax(char* name) {
  if (name[0] == '=') {
    PlainPrintf("Syntax error in name [%s]\n", name);
    Terminate(1);
  }
  // A name without an '=' holds no prefix.
  if (std::strchr(name, '=') == nullptr) return;
  if (EachEqualsStandsApart(name)) {
    RemovePrefixesInOnePass(name);
    return;
  }
  for (const std::string_view prefix : kTypePrefixes) RemoveAll(prefix.data(), name);
}

std::int16_t CheckWildcards(const char* text, std::int16_t wildcardAllowed) {
  int stars = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c == '*') ++stars;
    if (*c == '?') {
      PlainPrintf("\n");
      PlainPrintf("The '?' is not a valid wildcard character in NDS.\n");
      Terminate(1);
    }
  }
  if (wildcardAllowed == 0 && stars > 0) {
    PlainPrintf("\n");
    PlainPrintf("Use of wildcard is not allowed for this entry.\n");
    Terminate(1);
  }
  return stars > 0 ? 1 : 0;
}

}  // namespace larkspur
