#pragma once

#include <string_view>

#include "directory/rules/tree_store.h"

namespace larkspur {

/// Returns the letter folded to upper case when it is one of a to z; every other byte unchanged.
inline char FoldLetter(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

/// Returns true when the texts are equal with the letters A to Z compared without regard to case.
bool EqualsNoCase(std::string_view a, std::string_view b);

/// Returns true when text matches pattern: '*' is any run of bytes, letters A to Z in any case.
bool MatchesPattern(std::string_view pattern, std::string_view text);

/// Returns a hash of text that is the same for texts EqualsNoCase holds equal.
std::size_t HashNoCase(std::string_view text);

/// Returns true when text is well-formed UTF-8 (no overlong forms, no surrogates).
bool IsValidUtf8(std::string_view text);

/// Returns true when two names have the same components; types count only where both are typed.
bool SameName(const DirName& a, const DirName& b);

}  // namespace larkspur
