#pragma once

#include <cstdint>

namespace larkspur {

/// Refuses a name that begins with '=' (Terminate(1)) and removes the type
/// prefixes C=, CN=, L=, O= and OU= wherever they stand.
void CheckNameSyntax(char* name);

/// Returns 1 when text holds '*', else 0. Ends the run on '?', and on '*'
/// when wildcardAllowed is 0.
std::int16_t CheckWildcards(const char* text, std::int16_t wildcardAllowed);

}  // namespace larkspur
