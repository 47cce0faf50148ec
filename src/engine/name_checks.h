#pragma once

#include <cstdint>

namespace larkspur {

/// Refuses a name that begins with '=' (Terminate(1)) and removes the type prefixes C=, CN=,
/// L=, O= and OU= (any letter case) where a component begins: at the start and after each
/// unescaped '.'. Other types (DC=, UID=) and text inside a component stay as they are.
void CheckNameSyntax(char* name);

/// The two steps of CheckNameSyntax, for a name whose prefixes matter only where it is
/// compared: RefuseNameStart ends the run on a name that begins with '=', RemoveTypePrefixes
/// removes the prefixes.
void RefuseNameStart(const char* name);
void RemoveTypePrefixes(char* name);

/// Returns 1 when text holds '*', else 0. Ends the run on '?', and on '*'
/// when wildcardAllowed is 0.
std::int16_t CheckWildcards(const char* text, std::int16_t wildcardAllowed);

}  // namespace larkspur
