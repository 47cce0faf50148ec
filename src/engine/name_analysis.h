#pragma once

#include <cstdint>

#include "engine/modify_call.h"

namespace larkspur {

/// The target split into the object and the container it is looked for in.
struct NameParts {
  char oName[kWorkNameSize];        // the object part without its type prefix; keeps any '*'
  char baseContext[kWorkNameSize];  // the container without type prefixes, or "[Root]"
  std::int16_t is_country = 0;      // the canonical name begins with "C=" in any case
};

/// Splits a canonical target at its first unescaped dot, prefixes removed; ends the run on '='.
NameParts AnalyseName(const char* objectCanonName);

}  // namespace larkspur
