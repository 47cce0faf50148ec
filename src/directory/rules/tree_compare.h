#pragma once

#include <cstdint>
#include <string_view>

#include "directory/rules/tree_store.h"

namespace larkspur {

/// Returns the letter folded to upper case when it is one of a to z; every other byte unchanged.
inline char FoldLetter(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

/// Returns true when the texts are equal with the letters A to Z compared without regard to case.
bool EqualsNoCase(std::string_view a, std::string_view b);

/// Returns true when text matches pattern: '*' is any run of bytes, '\\' makes the byte after it
/// a plain one ("\\*" a star, "\\\\" a backslash), letters A to Z in any case.
bool MatchesPattern(std::string_view pattern, std::string_view text);

/// Returns a hash of text that is the same for texts EqualsNoCase holds equal.
std::size_t HashNoCase(std::string_view text);

/// Returns the hash of a name (parts with a value, object first): the same for names whose values
/// EqualsNoCase holds equal, so for names spelled alike too. Types are left out: a name with types
/// hashes as the same name without them, and names that differ in their types alone are rare.
/// Its low bits are as mixed as its high ones, for tables that take them.
template <typename Parts>
std::uint64_t HashName(const Parts& name) {
  std::uint64_t hash = name.size();
  for (const auto& part : name) hash = (hash ^ HashNoCase(part.value)) * 0x9E3779B97F4A7C15ull;
  return hash ^ (hash >> 29);
}

/// Returns true when text is well-formed UTF-8 (no overlong forms, no surrogates).
bool IsValidUtf8(std::string_view text);

/// Returns true when two naming types match: either is empty (typeless), or, part by part of a
/// type joined by '+' (a multi-valued RDN's), each pair is equal (letters A to Z in any case)
/// or either part empty.
bool TypesMatch(std::string_view a, std::string_view b);

/// Returns true when two names have the same components; types count only where both are typed.
bool SameName(const DirName& a, const DirName& b);

}  // namespace larkspur
