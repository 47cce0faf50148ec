#include "engine/name_checks.h"

#include <cstddef>

#include "engine/terminate.h"
#include "pc/display.h"

namespace larkspur {

namespace {

char FoldLetter(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The length of the type prefix C=, CN=, L=, O= or OU= (any letter case) that component
// begins with, 0 when it begins with none. Only one of them can stand at a component's start.
std::size_t PrefixAtStart(const char* component) {
  const char first = FoldLetter(component[0]);
  if (first != 'C' && first != 'L' && first != 'O') return 0;
  if (component[1] == '=') return 2;
  const char second = FoldLetter(component[1]);
  if (component[2] == '=' && ((first == 'C' && second == 'N') || (first == 'O' && second == 'U'))) {
    return 3;
  }
  return 0;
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
  // One pass: at the start of each component (after an unescaped '.') its prefix is skipped,
  // and the characters move left over what was skipped so far.
  const char* read = name;
  char* write = name;
  bool componentStart = true;
  while (*read != '\0') {
    if (componentStart) {
      read += PrefixAtStart(read);
      componentStart = false;
      continue;
    }
    if (*read == '\\' && read[1] != '\0') {
      *write++ = *read++;
    } else if (*read == '.') {
      componentStart = true;
    }
    *write++ = *read++;
  }
  *write = '\0';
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
