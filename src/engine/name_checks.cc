#include "engine/name_checks.h"

#include <array>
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

// The most '=' characters a name has whose places are kept for the one pass; a name with more
// takes the removals in turn, which come to the same.
constexpr std::size_t kMostEquals = 16;

// Where the '=' characters of a name of length characters stand: the places are kept and true
// returned when they are few enough (see kMostEquals) and stand apart.
// Every prefix ends in its only '=', so a removal takes an '=' and the letters just before it.
// When each '=' after the first has at least as many characters since the one before it as a
// prefix has letters, no removal brings other characters before a later '=', and each '=' goes
// with the first prefix whose letters stand before it: the removals in turn come to that.
bool FindEqualsApart(const char* name, std::size_t length,
                     std::array<std::size_t, kMostEquals>* places, std::size_t* count) {
  *count = 0;
  auto keep = [places, count](std::size_t at) {
    if (*count == kMostEquals) return false;
    if (*count > 0 && at - (*places)[*count - 1] - 1 < kMostPrefixLetters) return false;
    (*places)[(*count)++] = at;
    return true;
  };
  const std::string_view text(name, length);
  for (std::size_t at = text.find('='); at != std::string_view::npos; at = text.find('=', at + 1)) {
    if (!keep(at)) return false;
  }
  return true;
}

// What the letter before an '=' tells of the prefix that can end there: kOneLetter for C, L and
// O, the letter that must stand before it for N (C) and U (O), 0 for any other character.
constexpr char kOneLetter = 1;
constexpr std::array<char, 256> kPrefixEnds = [] {
  std::array<char, 256> ends{};
  for (const char c : {'C', 'L', 'O', 'c', 'l', 'o'}) ends[static_cast<unsigned char>(c)] = kOneLetter;
  ends['N'] = ends['n'] = 'C';
  ends['U'] = ends['u'] = 'O';
  return ends;
}();

// The length of the first prefix that ends at equals, within the characters from start; 0 when
// none does. The one-letter prefixes end in C, L or O and the two-letter ones in N or U, so the
// letter before the '=' tells which one can.
std::size_t PrefixEndingAt(const char* start, const char* equals) {
  if (equals == start) return 0;
  const char end = kPrefixEnds[static_cast<unsigned char>(equals[-1])];
  if (end == 0) return 0;
  if (end == kOneLetter) return 2;
  return equals - start >= 2 && FoldLetter(equals[-2]) == end ? 3 : 0;
}

// Removes the prefixes in one pass over a name of length characters whose '=' characters stand
// apart at places.
void RemovePrefixesInOnePass(char* name, std::size_t length,
                             const std::array<std::size_t, kMostEquals>& places,
                             std::size_t count) {
  char* write = name;
  std::size_t read = 0;
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t at = places[k];
    const std::size_t prefix = PrefixEndingAt(name + read, name + at);
    // The part before the prefix, or up to and with the '=' when no prefix ends there.
    const std::size_t kept = at + 1 - read - prefix;
    if (write != name + read) std::memmove(write, name + read, kept);
    write += kept;
    read = at + 1;
  }
  if (write != name + read) std::memmove(write, name + read, length - read + 1);
}

}  // namespace

void CheckNameSyntax(char* name) {
  RefuseNameStart(name);
  RemoveTypePrefixes(name);
}

void RefuseNameStart(const char* name) {
  if (name[0] == '=') {
    PlainPrintf("Syntax error in name [%s]\n", name);
    Terminate(1);
  }
}

void RemoveTypePrefixes(char* name) {
  const std::size_t length = std::strlen(name);
  std::array<std::size_t, kMostEquals> places;
  std::size_t count = 0;
  if (FindEqualsApart(name, length, &places, &count)) {
    // A name without an '=' holds no prefix.
    if (count > 0) RemovePrefixesInOnePass(name, length, places, count);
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
