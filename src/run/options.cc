/*
 * Turns scanned option letters into run state, split between the global runSettings and the
 * caller's RunInputs. ResetOptions comes first, then ApplyOption once per letter, and
 * CheckConflicts judges the combination when all letters are in. Bad letters and conflicts only
 * add to errorCount, which the caller answers with the usage text, while an overlong value ends
 * the run at once.
 */
#include "run/options.h"

#include <cstring>
#include <string_view>

#include "console/text_utils.h"
#include "engine/rights_letters.h"
#include "engine/run_settings.h"
#include "engine/terminate.h"
#include "pc/code_page.h"
#include "pc/display.h"
#include "run/get_option.h"
#include "run/run_inputs.h"

namespace larkspur {

namespace {

// Copies a command-line value into its field. A value that does not fit is refused rather than
// cut: a cut name could name another object.
void RefuseLongValue(int letter, int fieldChars) {
  PlainPrintf("\nThe value of -%c is longer than %d characters.\n", letter, fieldChars);
  PlainPrintf("Program execution terminated.\n");
  Terminate(1);
}

void CopyValue(char* field, int fieldChars, int letter, const char* value) {
  // RefuseLongValue ends the run, so the copy below is reached only with a value that fits, and it
  // takes the terminator along.
  if (std::strlen(value) > static_cast<std::size_t>(fieldChars)) RefuseLongValue(letter, fieldChars);
  std::memcpy(field, value, std::strlen(value) + 1);
}

// Copies a rights list, whose characters are counted with each escape as one: the letters are
// checked later, and a character that is none is named in that message.
void CopyRights(char* field, int fieldChars, int letter, const char* value) {
  const std::string_view text(value);
  int characters = 0;
  // `R{U+0009}W` is ten bytes but counts as three characters. The bytes copied below may therefore
  // outnumber fieldChars; the field has room for ten per character.
  for (std::size_t at = 0; at < text.size(); ++characters) {
    const std::size_t escape = EscapeLength(text.substr(at));
    at += escape != 0 ? escape : 1;
  }
  if (characters > fieldChars) RefuseLongValue(letter, fieldChars);
  std::memcpy(field, value, text.size() + 1);
}

}  // namespace

void ResetOptions(RunInputs& inputs) {
  RunSettings& s = runSettings;
  s.lineCount = 0;
  s.pagingOn = 0;
  s.clearAll = 0;
  s.searchSubtree = 0;
  s.clearFirst = 0;
  s.viewOnly = 0;
  s.trusteeGiven = 0;
  s.reportOn = 0;
  s.interrupted = 0;
  s.objectWildcard = 0;
  s.trusteeWildcard = 0;
  s.allTrustees = 0;
  s.objectRights = 0;
  s.continuousScroll = 0;
  s.debug = 0;
  inputs = RunInputs{};
  optionScanner = OptionScanner{};
}

// One case per option letter, as the option table reads; split, the table would only scatter.
void ApplyOption(int letter, const char* argument, RunInputs& inputs) {
  RunSettings& s = runSettings;
  const char* value = argument != nullptr ? argument : "";
  switch (letter) {
    case 'a':
    case 'A':
      CopyValue(inputs.attributeName, kNameChars, letter, value);
      // A blank value is copied but does not count as given, so the later step can still prompt
      // for the name.
      if (!IsBlank(inputs.attributeName)) inputs.attributeGiven = 1;
      break;
    case 'c':
    case 'C':
      s.continuousScroll = 1;
      break;
    case 'd':
    case 'D':
      s.debug = 1;
      break;
    // The two cases of this letter differ: both turn the report on, but only F asks for appending.
    case 'f':
      s.reportOn = 1;
      break;
    case 'F':
      inputs.appendReport = 1;
      s.reportOn = 1;
      break;
    case 'n':
    case 'N':
      CopyValue(inputs.objectName, kNameChars, letter, value);
      if (!IsBlank(inputs.objectName)) inputs.objectGiven = 1;
      break;
    case 'o':
    case 'O':
      s.objectRights = 1;
      break;
    case 'q':
    case 'Q':
      break;
    case 'r':
    case 'R':
      CopyRights(inputs.rightsList, kRightsChars, letter, value);
      UpperCaseRights(inputs.rightsList);
      if (!IsBlank(inputs.rightsList)) inputs.rightsGiven = 1;
      break;
    case 's':
    case 'S':
      s.searchSubtree = 1;
      break;
    case 't':
    case 'T':
      CopyValue(inputs.trusteeName, kNameChars, letter, value);
      // A named trustee replaces the `*` of an earlier -Z: for `-Z -t Bob` the name becomes Bob
      // and allTrustees drops back to 0, while clearAll stays set.
      if (!IsBlank(inputs.trusteeName)) {
        s.trusteeGiven = 1;
        s.allTrustees = 0;
      }
      break;
    case 'v':
    case 'V':
      s.viewOnly = 1;
      break;
    case 'x':
    case 'X':
      s.clearFirst = 1;
      break;
    case 'Z':
      s.clearFirst = 1;
      s.clearAll = 1;
      // A trustee already given with -t is kept, so `-t Bob -Z` ends in the same state as the
      // reverse order.
      if (s.trusteeGiven == 0) {
        std::strcpy(inputs.trusteeName, "*");
        s.allTrustees = 1;
        s.trusteeGiven = 1;
      }
      break;
    // GetOption returns '?' for a letter outside kOptionString, a lower-case z among them, and it
    // is counted here.
    default:
      ++inputs.errorCount;
      break;
  }
}

void CheckConflicts(RunInputs& inputs) {
  const RunSettings& s = runSettings;
  // -Z sets clearFirst as well, so without the clearAll test `-Z -V` would be reported twice, once
  // as a conflict with -X.
  if (s.clearFirst && s.viewOnly && !s.clearAll) {
    ShowText("\nCan not use -X at the same time as -V\n", 12);
    ++inputs.errorCount;
  }
  if (s.clearAll && s.viewOnly) {
    ShowText("\nCan not use -Z at the same time as -V\n", 12);
    ++inputs.errorCount;
  }
}

std::span<const char* const> UsagePieces() {
  static const char* const kPieces[] = {
      "\n",
      "Usage: LARKSPUR [options]\n\n",
      "where -a attrname   specifies attribute name\n",
      "      -c            specifies continuous scroll\n",
      "      -f            generates a report file\n",
      "      -F            appends to a report file\n",
      "      -n oName      target object name\n",
      "      -o oName      assigns rights to object\n",
      "      -r rightslist specifies rights\n",
      "      -s            specifies search subtree\n",
      "      -t tName      trustee object name\n",
      "      -v            view rights of target object\n",
      "      -x            clears right before ",
      "assigning\n",
      "                    new ones\n\n",
  };
  return kPieces;
}

void ShowUsage() {
  for (const char* piece : UsagePieces()) ShowText(piece, 10);
}

// Must run after CheckConflicts: it sets clearFirst, which together with viewOnly would count as a
// conflict of -X and -V. The R texts replace whatever -a, -r and -t gave, and the flags keep the
// later steps from prompting.
void ApplyViewDefaults(RunInputs& inputs) {
  RunSettings& s = runSettings;
  s.clearFirst = 1;
  inputs.attributeGiven = 1;
  inputs.rightsGiven = 1;
  s.trusteeGiven = 1;
  std::strcpy(inputs.attributeName, "R");
  std::strcpy(inputs.rightsList, "R");
  std::strcpy(inputs.trusteeName, "R");
}

}  // namespace larkspur
