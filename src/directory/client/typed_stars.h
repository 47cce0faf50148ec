#pragma once

#include <string>
#include <string_view>

namespace larkspur {

/// Puts back into the canonical name of a typed name (both UTF-8) the escape of each star that
/// was typed escaped ("Odd\*Name"): reading a name takes its escapes off, and a star alone is a
/// wildcard to a search, so a typed plain star must stay told apart. The typed name's stars come
/// first in the canonical name, in their order; those of the context after them are left as
/// they are.
void KeepTypedStarEscapes(std::string_view typed, std::string* canonical);

}  // namespace larkspur
