#pragma once

#include <cstdint>

namespace larkspur {

/// The option scanner's state, kept beside RunSettings.
struct OptionScanner {
  std::int16_t optind = 0;     // index of the argument being scanned, 0 before the first call
  char* optarg = nullptr;      // argument of the last option, null when there is none
  std::int16_t opterr = 1;     // 1: write the scanner's messages to the standard error handle
  char* nextChar = nullptr;    // next letter inside a cluster such as -sv, null between arguments
};

/// The one OptionScanner of the process.
extern OptionScanner optionScanner;

/// Returns the next option letter, '?' for a letter outside optionString, or -1 at the end of the
/// options (also after a missing argument). argv ends with a null entry; argc is not consulted.
int GetOption(int argc, char** argv, const char* optionString);

}  // namespace larkspur
