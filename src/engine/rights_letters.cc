/*
 * Converts rights between letters and bit masks, through one table per kind of right. ParseRights
 * goes from letters to a mask, prompting if needed and ending the run on bad input; FormatRights
 * goes back to a fixed-width text. The same letter can have different bits in different tables, so
 * a mask can be read only with its kind: S is 0x10 for objects but 0x20 for attributes.
 */
#include "engine/rights_letters.h"

#include <array>
#include <cstring>

#include "console/line_input.h"
#include "console/text_utils.h"
#include "engine/run_settings.h"
#include "engine/terminate.h"
#include "pc/code_page.h"
#include "pc/display.h"

namespace larkspur {

namespace {

struct RightsLetter {
  char letter;
  RightsMask bit;
};
using LetterTable = std::array<RightsLetter, 5>;

// Each table lists its letters in the order they are shown.
constexpr LetterTable kObjectLetters = {
    {{'B', 0x01}, {'A', 0x02}, {'D', 0x04}, {'R', 0x08}, {'S', 0x10}}};
// Bit 0x10 has no letter here, so FormatRights leaves it out of the text.
constexpr LetterTable kAttributeLetters = {
    {{'C', 0x01}, {'R', 0x02}, {'W', 0x04}, {'A', 0x08}, {'S', 0x20}}};
constexpr LetterTable kSmsLetters = {
    {{'S', 0x01}, {'B', 0x02}, {'R', 0x04}, {'D', 0x08}, {'A', 0x20}}};

const RightsLetter* FindLetter(const LetterTable& table, char c) {
  for (const RightsLetter& entry : table) {
    if (entry.letter == c) return &entry;
  }
  return nullptr;
}

}  // namespace

void UpperCaseRights(char* rightsList) {
  for (char* c = rightsList; *c != '\0'; ++c) {
    if (*c >= 'a' && *c <= 'z') *c = static_cast<char>(*c - 'a' + 'A');
  }
}

RightsMask ParseRights(char* rightsList, std::int16_t objectRights, std::int16_t rightsGiven) {
  if (rightsGiven == 0) {
    ShowText(objectRights ? "\nPossible OBJECT rights are: [BADRS]\n"
                          : "\nPossible ATTRIBUTE rights are: [CRWAS]\n",
             2);
    // The field has room for 7 letters; the prompt takes 5.
    if (LineInput(rightsList, 6, kLineInputClear, "Rights    : ", "*") != 0) Terminate(0);
  }

  // Upper case comes first because FindLetter compares exactly, and trimming precedes the '*' test
  // so that a '*' after blanks still counts.
  UpperCaseRights(rightsList);
  TrimLeft(rightsList);
  TrimRight(rightsList);
  // Only the first character is tested: *R becomes CRWAS as well, with mask 0x2F.
  if (rightsList[0] == '*') std::strcpy(rightsList, objectRights ? "BADRS" : "CRWAS");

  const LetterTable& table = objectRights ? kObjectLetters : kAttributeLetters;
  RightsMask mask = 0;
  for (const char* c = rightsList; *c != '\0'; ++c) {
    if (*c == ' ') continue;
    const RightsLetter* entry = FindLetter(table, *c);
    if (entry == nullptr) {
      PlainPrintf(objectRights ? "Invalid OBJECT rights specified: "
                               : "Invalid ATTRIBUTE rights specified: ");
      // A character the arguments carry as an escape is named whole.
      const std::size_t escape = *c == '{' ? EscapeLength(c) : 0;
      PlainPrintf("[%.*s]\n", static_cast<int>(escape != 0 ? escape : 1), c);
      Terminate(1);
    }
    // Terminate does not return, so entry is not null here. A repeated letter changes nothing: RWR
    // as attribute rights gives 0x02 | 0x04 = 0x06.
    mask |= entry->bit;
  }

  if (runSettings.debug) {
    PlainPrintf("RightsList = <%s>, ACLRights = <%d>\n", rightsList, static_cast<int>(mask));
  }
  return mask;
}

// Any name but the two compared here, case included, falls back to the attribute letters. Each
// letter keeps its own column: [Entry Rights] with 0x09 gives [B  R ].
void FormatRights(const char* attributeName, char* text, RightsMask privileges) {
  const LetterTable* table = &kAttributeLetters;
  if (std::strcmp(attributeName, "[Entry Rights]") == 0) {
    table = &kObjectLetters;
  } else if (std::strcmp(attributeName, "[SMS Rights]") == 0) {
    table = &kSmsLetters;
  }
  static_assert(kRightsListSize >= 8, "the field holds [, five letters, ] and the terminator");
  char* at = text;
  *at++ = '[';
  for (const RightsLetter& entry : *table) {
    *at++ = (privileges & entry.bit) != 0 ? entry.letter : ' ';
  }
  *at++ = ']';
  *at = '\0';
}

}  // namespace larkspur
