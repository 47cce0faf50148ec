#pragma once

#include <cstdint>

#include "engine/modify_object.h"
#include "engine/rights_letters.h"

namespace larkspur {

/// Room in a name field: 257 characters and the terminator.
inline constexpr int kNameSize = 258;
/// The longest name a command-line value may give.
inline constexpr int kNameChars = kNameSize - 1;
/// The longest rights list a command-line value may give, in characters: a character the
/// argument carries as an escape ("{U+0009}") counts as one.
inline constexpr int kRightsChars = kRightsListSize - 1;
/// Room for such a rights list: each character may be an escape of up to ten.
inline constexpr int kRightsInputSize = kRightsChars * 10 + 1;

/// What the run sequence gathers from the options, the prompts and the canonicalisation.
struct RunInputs {
  char objectName[kNameSize] = {};             // the target as typed, later without prefixes
  char trusteeName[kNameSize] = {};            // the trustee as typed ("*" for all trustees)
  char attributeName[kNameSize] = {};          // the attribute, '.' and '_' later turned into blanks
  char rightsList[kRightsInputSize] = {};      // the rights letters
  char objectCanonName[kNameSize] = {};        // the target's full typed name
  char trusteeCanonName[kTrusteeCanonSize] = {};  // the trustee's full name, prefixes removed
  RightsMask aclRights = 0;                    // the mask built from rightsList
  std::int16_t objectGiven = 0;                // a non-blank -n came with the command line
  std::int16_t attributeGiven = 0;             // a non-blank -a came, or -v set it
  std::int16_t rightsGiven = 0;                // a non-blank -r came, or -v set it
  std::int16_t appendReport = 0;               // -F: append to the report file
  std::int16_t errorCount = 0;                 // option errors and conflicts
};

}  // namespace larkspur
