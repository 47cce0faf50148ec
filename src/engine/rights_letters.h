#pragma once

#include <cstdint>

namespace larkspur {

/// The privileges of one ACL value.
using RightsMask = std::uint32_t;

/// Room in rightsList: 7 characters and the terminator.
inline constexpr int kRightsListSize = 8;

/// Turns the letters a to z of a rights list into upper case; every other byte stays.
void UpperCaseRights(char* rightsList);

/// Asks for the rights when none were given, rewrites rightsList (upper case, trimmed,
/// '*' expanded) and returns its mask. Ends the run on ESC (0) or an invalid letter (1).
RightsMask ParseRights(char* rightsList, std::int16_t objectRights, std::int16_t rightsGiven);

/// Writes "[" + five letters or blanks + "]" and the terminator (8 bytes) for the privileges,
/// with the letters that the protected attribute name calls for.
void FormatRights(const char* attributeName, char* text, RightsMask privileges);

}  // namespace larkspur
