#include "engine/name_checks.h"

#include "console/text_utils.h"
#include "engine/terminate.h"
#include "pc/display.h"

namespace larkspur {

namespace {

// Removed in this order, each wherever it stands and in any letter case.
constexpr const char* kTypePrefixes[] = {"C=", "CN=", "L=", "O=", "OU="};

}  // namespace

void CheckNameSyntax(char* name) {
  if (name[0] == '=') {
    PlainPrintf("Syntax error in name [%s]\n", name);
    Terminate(1);
  }
  for (const char* prefix : kTypePrefixes) RemoveAll(prefix, name);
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
