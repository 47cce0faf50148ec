#include "run/prompts.h"

#include "console/line_input.h"
#include "console/text_utils.h"
#include "engine/terminate.h"
#include "run/run_inputs.h"

namespace larkspur {

namespace {

// The prompt takes one character less than the field holds; only the command line fills it all.
constexpr int kNamePromptSize = kNameSize - 1;

}  // namespace

void AskForName(char* field, const char* prompt) {
  if (LineInput(field, kNamePromptSize, kLineInputClear, prompt, "*") != 0) Terminate(0);
}

void TrimName(char* field) {
  TrimLeft(field);
  TrimRight(field);
  if (IsBlank(field)) Terminate(0);
}

}  // namespace larkspur
