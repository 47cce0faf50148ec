#include "run/get_option.h"

#include <cstring>
#include <string_view>

#include "pc/display.h"

namespace larkspur {

OptionScanner optionScanner;

namespace {

void StepToNextArgument() {
  ++optionScanner.optind;
  optionScanner.nextChar = nullptr;
}

// The message goes out raw and in pieces, so that it reads the same whatever buffers the
// standard error stream would otherwise apply.
void WriteScannerMessage(const char* program, std::string_view text, char letter) {
  if (optionScanner.opterr == 0) return;
  StandardErrorWrite(program != nullptr ? program : "");
  StandardErrorWrite(text);
  StandardErrorWrite(std::string_view(&letter, 1));
  StandardErrorWrite("\r\n");
}

}  // namespace

int GetOption(int /*argc*/, char** argv, const char* optionString) {
  OptionScanner& scanner = optionScanner;
  scanner.optarg = nullptr;
  if (scanner.optind == 0) {
    scanner.nextChar = nullptr;
    scanner.optind = 1;
  }
  while (argv[scanner.optind] != nullptr) {
    if (scanner.nextChar == nullptr) {
      char* argument = argv[scanner.optind];
      if (argument[0] != '-') return -1;
      if (argument[1] == '-') {
        StepToNextArgument();
        return -1;
      }
      if (argument[1] == '\0') {
        StepToNextArgument();
        continue;
      }
      scanner.nextChar = argument + 1;
    }

    const char letter = *scanner.nextChar++;
    const char* place = letter != ':' ? std::strchr(optionString, letter) : nullptr;
    if (place != nullptr && place[1] == ':') {
      if (*scanner.nextChar != '\0') {
        scanner.optarg = scanner.nextChar;
      } else {
        ++scanner.optind;
        scanner.optarg = argv[scanner.optind];
      }
      if (scanner.optarg == nullptr) {
        // The scan stays on the closing null entry, so a further call also ends the options.
        scanner.nextChar = nullptr;
        WriteScannerMessage(argv[0], ": option requires an argument ", letter);
        return -1;
      }
      StepToNextArgument();
      return static_cast<unsigned char>(letter);
    }

    if (*scanner.nextChar == '\0') StepToNextArgument();
    if (place != nullptr) return static_cast<unsigned char>(letter);
    WriteScannerMessage(argv[0], ": illegal option ", letter);
    return '?';
  }
  return -1;
}

}  // namespace larkspur
