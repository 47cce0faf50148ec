/*
 * Answers --help and --version ahead of the real run: a dry pass drives the shared option scanner
 * to the end of the options, checks the argument it stopped behind, and resets the scanner for the
 * later pass.
 */
#include "run/long_options.h"

#include <string_view>

#include "pc/display.h"
#include "run/get_option.h"
#include "run/options.h"
#include "run/report_file.h"

namespace larkspur {

LongOption FindLongOption(int argc, char** argv) {
  optionScanner = OptionScanner{};
  optionScanner.opterr = 0;
  // Compared by pointer below, so only the very argument consumed as an option's value is ruled
  // out.
  const char* lastValue = nullptr;
  while (GetOption(argc, argv, kOptionString) != -1) lastValue = optionScanner.optarg;
  // For `-v --help` optind ends at 3, so last is 2. When a plain argument comes first, last is 0,
  // the program name, which is not tested.
  const int last = optionScanner.optind - 1;
  LongOption found = LongOption::None;
  // The scan steps past an argument beginning with "--" and ends there.
  if (last >= 1 && argv[last] != lastValue) {
    const std::string_view argument(argv[last]);
    if (argument == "--help") found = LongOption::Help;
    if (argument == "--version") found = LongOption::Version;
  }
  optionScanner = OptionScanner{};
  return found;
}

void PrintHelp() {
  for (const char* piece : UsagePieces()) PlainWrite(piece);
  PlainWrite(
      "      -Z            removes the assignments of the trustee given with -t,\n"
      "                    else of every trustee\n"
      "      -d            plain diagnostics, no colour and no paging\n"
      "      --help        shows this text\n"
      "      --version     shows the program's version\n\n"
      "The directory is the tree file or LDAP URL that LARKSPUR_DIRECTORY names;\n"
      "LARKSPUR_CONTEXT is the name context. See larkspur(1).\n");
}

void PrintVersion() { PlainPrintf("Larkspur %s\n", kVersionText); }

}  // namespace larkspur
