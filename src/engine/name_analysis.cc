#include "engine/name_analysis.h"

#include <cstdio>
#include <cstring>

#include "engine/engine_output.h"
#include "engine/name_checks.h"
#include "engine/run_settings.h"

namespace larkspur {

namespace {

// Room for a canonical name of 259 characters and the terminator.
constexpr std::size_t kTempSize = kWorkNameSize;

// Returns the first place of an unescaped '.' at or after text, or null.
char* FindComponentDot(char* text) {
  for (char* p = text; *p != '\0'; ++p) {
    if (*p == '\\') {
      if (p[1] == '\0') return nullptr;
      ++p;
    } else if (*p == '.') {
      return p;
    }
  }
  return nullptr;
}

}  // namespace

NameParts AnalyseName(const char* objectCanonName) {
  NameParts parts{};
  parts.is_country =
      (objectCanonName[0] == 'C' || objectCanonName[0] == 'c') && objectCanonName[1] == '=' ? 1 : 0;
  DebugPrintf("is_country = <%d>\n", parts.is_country);

  char temp[kTempSize];
  std::snprintf(temp, sizeof temp, "%s", objectCanonName);

  // The first token: leading dots are skipped, the next dot ends it.
  char* token = temp;
  while (*token == '.') ++token;
  char* rest = nullptr;
  if (char* dot = FindComponentDot(token)) {
    *dot = '\0';
    rest = dot + 1;
  }
  DebugPrintf("temp = <%s>\n", temp);
  DebugPrintf("token(1: object info), oCanonName = ");
  DebugPrintf("<%s>, <%s>\n", token, objectCanonName);

  CheckNameSyntax(token);
  std::snprintf(parts.oName, sizeof parts.oName, "%s", token);
  DebugPrintf("oName = <%s>\n", parts.oName);

  // The second token is the whole remainder, so a container whose name holds a blank is kept.
  char* context = nullptr;
  if (rest != nullptr) {
    while (*rest == ' ') ++rest;
    std::size_t length = std::strlen(rest);
    while (length > 0 && rest[length - 1] == ' ') rest[--length] = '\0';
    if (length > 0) context = rest;
  }
  DebugPrintf("token(2: context info), oCanonName = <%s>, <%s>\n",
              context != nullptr ? context : "", objectCanonName);

  if (context != nullptr) {
    CheckNameSyntax(context);
    std::snprintf(parts.baseContext, sizeof parts.baseContext, "%s", context);
  } else {
    std::snprintf(parts.baseContext, sizeof parts.baseContext, "%s", "[Root]");
  }
  DebugPrintf("baseContext=<%s>\n", parts.baseContext);
  DebugPrintf("Wild card1 (object), Wild card2 (trustee) = <%d>, <%d>\n",
              runSettings.objectWildcard, runSettings.trusteeWildcard);
  return parts;
}

}  // namespace larkspur
