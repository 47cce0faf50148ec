#include "run/run_sequence.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console/code_text.h"
#include "console/pager.h"
#include "console/screen_writer.h"
#include "directory/nwds.h"
#include "directory/rules/schema.h"
#include "engine/modify_object.h"
#include "engine/name_checks.h"
#include "engine/name_compare.h"
#include "engine/rights_letters.h"
#include "engine/run_settings.h"
#include "engine/terminate.h"
#include "pc/code_page.h"
#include "pc/disk_interface.h"
#include "pc/display.h"
#include "run/get_option.h"
#include "run/long_options.h"
#include "run/options.h"
#include "run/prompts.h"
#include "run/report_file.h"
#include "run/run_inputs.h"

namespace larkspur {

namespace {

// The attribute that stands for the object itself.
constexpr const char* kEntryRights = "[Entry Rights]";

// The arguments arrive as UTF-8; the program works in code page 850, in which a character it
// lacks is an escape. Returns false, after a message on the standard error handle, when an
// argument is not UTF-8.
bool ConvertArguments(int argc, char** argv, std::vector<std::string>& texts) {
  texts.resize(static_cast<std::size_t>(argc));
  for (int i = 0; i < argc; ++i) {
    if (Utf8ToEscapedCp850(argv[i], TextSource::Typed, &texts[static_cast<std::size_t>(i)])) {
      continue;
    }
    if (i == 0) {
      // The program's own path is only ever echoed in messages.
      texts[0] = "larkspur";
      continue;
    }
    char message[160];
    std::snprintf(message, sizeof message, "%s: argument %d is not UTF-8 text.\n", texts[0].c_str(),
                  i);
    StandardErrorWrite(message);
    return false;
  }
  return true;
}

void ShowBanner() {
  ShowText("\nLarkspur ", 12);
  std::snprintf(runSettings.MessageBuffer, sizeof runSettings.MessageBuffer, "%s\n", kVersionText);
  ShowText(runSettings.MessageBuffer, 12);
  ShowText("(View/Set/Clear NDS Object/Attribute Rights)\n", 12);
  ShowText("\n", 14);
}

void LoadUnicodeTables() {
  NWLocaleConv locale{};
  NWLlocaleconv(&locale);
  const NWDSCCODE ccode = NWInitUnicodeTables(locale.countryId, locale.codePage);
  if (ccode != 0) {
    PlainPrintf("\n");
    PlainPrintf("Error in NWInitUnicodeTables: %s\n", HexThenDecimal(ccode).text);
    PlainPrintf("Please make sure you have the unicode files ");
    PlainPrintf("on a search path.\n");
    Terminate(1);
  }
}

void CreateContext() {
  const NWDSContextHandle context = NWDSCreateContext();
  if (context == static_cast<NWDSContextHandle>(ERR_CONTEXT_CREATION)) {
    PlainPrintf("\n");
    PlainPrintf("Error in NWDSCreateContext: %s\n", HexThenDecimal(ERR_CONTEXT_CREATION).text);
    Terminate(1);
  }
  runSettings.context = context;
  runSettings.contextCreated = 1;
}

void RefuseForbiddenTarget(const char* objectName) {
  if (SameNameNoCase(objectName, "[Public]")) {
    PlainPrintf("\n\n");
    PlainPrintf("[Public] is not a real NDS object that you can access.\n");
    Terminate(1);
  }
  if (SameNameNoCase(objectName, "C=*")) {
    PlainPrintf("\n\n");
    PlainPrintf("Can not use C=*. Must use C=x* or C=*x,\n");
    PlainPrintf("where x is a letter between A-Z.\n");
    Terminate(1);
  }
}

// Canonicalises name into canonName; the diagnostics come before the code is judged.
void Canonicalize(const char* name, char* canonName, bool diagnose, const char* nameLabel,
                  const char* canonLabel) {
  const NWDSCCODE ccode = NWDSCanonicalizeName(runSettings.context, name, canonName);
  if (diagnose) {
    PlainPrintf("ccode = <0x%x> (%d)\n", CodeHex(ccode), ccode);
    PlainPrintf("%s=<%s>\n", nameLabel, name);
    PlainPrintf("%s=<%s>\n", canonLabel, canonName);
  }
  if (ccode != 0) {
    PlainPrintf("Error in naming. Error code: %s\n", HexThenDecimal(ccode).text);
    Terminate(1);
  }
}

void RewriteAttributeName(char* attributeName) {
  for (char* c = attributeName; *c != '\0'; ++c) {
    if (*c == '.' || *c == '_') *c = ' ';
  }
}

// An attribute given by its LDAP name (telephoneNumber) is the attribute of that NDS name,
// which the ACL values store and the messages show.
void UseNdsAttributeName(char* attributeName) {
  const std::string_view nds = NdsAttributeName(attributeName);
  if (nds.data() != attributeName) {
    std::snprintf(attributeName, kNameSize, "%.*s", static_cast<int>(nds.size()),
                  nds.data());
  }
}

void UseTypelessNames() {
  std::uint32_t flags = 0;
  NWDSCCODE ccode = NWDSGetContext(runSettings.context, DCK_FLAGS, &flags);
  if (ccode != 0) {
    PlainPrintf("\n");
    PlainPrintf("Error in NWDSGetContext (main): (%d)\n", ccode);
    Terminate(1);
  }
  flags |= DCV_TYPELESS_NAMES;
  ccode = NWDSSetContext(runSettings.context, DCK_FLAGS, &flags);
  if (ccode != 0) {
    PlainPrintf("\n");
    PlainPrintf("Error in NWDSSetContext (main): (%d)\n", ccode);
    Terminate(1);
  }
}

// The arguments as code page 850 texts, and the argument vector over them that the option
// scanner reads. Returns false after a message when an argument is not UTF-8.
bool TakeArguments(int argc, char** argv, std::vector<std::string>& texts,
                   std::vector<char*>& args) {
  if (!ConvertArguments(argc, argv, texts)) return false;
  if (texts.empty()) texts.emplace_back("larkspur");
  for (std::string& text : texts) args.push_back(text.data());
  args.push_back(nullptr);
  return true;
}

// Without the client nothing has been set up, not even the screen: the lines go out below the
// shell's prompt, next to the client's own line on the standard error handle. The screen is
// taken before the options are read: the scanner's messages go onto it and are cleared with it,
// as on the PC.
void StartClientAndScreen() {
  if (NWCallsInit(nullptr, nullptr) != 0) {
    PlainPrintf("\n");
    PlainPrintf("Can not initialize NetWare API.\n");
    PlainPrintf("Make sure VLM/NETX is loaded.\n");
    std::exit(1);
  }
  StartDisplay();
}

// Reads the options, shows the banner and ends the run with the usage when they conflict.
void ReadOptions(int argc, char** args, RunInputs& inputs) {
  ResetOptions(inputs);
  for (;;) {
    const int letter = GetOption(argc, args, kOptionString);
    if (letter == -1) break;
    ApplyOption(letter, optionScanner.optarg, inputs);
  }
  ScreenStart(runSettings.debug);
  ClearScreen();
  ShowBanner();
  CheckConflicts(inputs);
  if (inputs.errorCount != 0) {
    ShowUsage();
    ScreenEnd();
    StopDisplay();
    std::exit(1);
  }
  if (runSettings.viewOnly) ApplyViewDefaults(inputs);
}

void TakeObjectName(RunInputs& inputs) {
  RunSettings& s = runSettings;
  if (!inputs.objectGiven) {
    ShowText("\n", 2);
    AskForName(inputs.objectName, "ObjectName: ");
  }
  TrimName(inputs.objectName);
  RefuseForbiddenTarget(inputs.objectName);
  Canonicalize(inputs.objectName, inputs.objectCanonName, s.debug != 0, "objectName",
               "ObjectCanonName");
  CheckNameSyntax(inputs.objectName);
  s.objectWildcard = CheckWildcards(inputs.objectName, 1);
}

void TakeTrusteeName(RunInputs& inputs) {
  RunSettings& s = runSettings;
  if (!s.trusteeGiven) {
    if (inputs.objectGiven) ShowText("\n", 2);
    AskForName(inputs.trusteeName, "Trustee:    ");
  }
  TrimName(inputs.trusteeName);
  if (s.allTrustees) {
    std::strcpy(inputs.trusteeCanonName, "*");
  } else {
    Canonicalize(inputs.trusteeName, inputs.trusteeCanonName, s.debug && !s.viewOnly,
                 "TrusteeName", "TrusteeCanonName");
  }
  CheckNameSyntax(inputs.trusteeName);
  CheckNameSyntax(inputs.trusteeCanonName);
  if (!s.allTrustees) s.trusteeWildcard = CheckWildcards(inputs.trusteeName, 0);
}

void TakeAttributeAndRights(RunInputs& inputs) {
  RunSettings& s = runSettings;
  if (!inputs.attributeGiven && !s.objectRights) {
    if (inputs.objectGiven && s.trusteeGiven) ShowText("\n", 2);
    AskForName(inputs.attributeName, "Attribute:  ");
  }
  if (s.objectRights) std::strcpy(inputs.attributeName, kEntryRights);
  TrimName(inputs.attributeName);
  RewriteAttributeName(inputs.attributeName);
  UseNdsAttributeName(inputs.attributeName);
  CheckWildcards(inputs.attributeName, 0);
  // "[Entry Rights]" names the object itself, so its rights are object rights whether -o or -a
  // named it. Kept in its own spelling, the listing shows them with the object letters too.
  const bool entryRights = SameNameNoCase(inputs.attributeName, kEntryRights);
  if (entryRights) std::strcpy(inputs.attributeName, kEntryRights);

  if (!s.clearAll) {
    const std::int16_t objectLetters = s.objectRights || entryRights ? 1 : 0;
    inputs.aclRights = ParseRights(inputs.rightsList, objectLetters, inputs.rightsGiven);
  }
}

}  // namespace

int RunSequence(int argc, char** argv) {
  std::vector<std::string> texts;
  std::vector<char*> args;
  if (!TakeArguments(argc, argv, texts, args)) return 1;

  // The usual long options answer before anything is set up, on standard output.
  switch (FindLongOption(argc, args.data())) {
    case LongOption::Help:
      PrintHelp();
      return 0;
    case LongOption::Version:
      PrintVersion();
      return 0;
    case LongOption::None:
      break;
  }

  StartClientAndScreen();
  RunInputs inputs;
  ReadOptions(argc, args.data(), inputs);
  LoadUnicodeTables();
  CreateContext();
  TakeObjectName(inputs);
  TakeTrusteeName(inputs);
  TakeAttributeAndRights(inputs);
  UseTypelessNames();
  OpenReport(inputs, &SystemDisk());

  // A change the directory refused for a failure of its own, or a report that could not be
  // written whole, fails the run after the walk, the closing notes and the report's end.
  const std::int16_t changeFailed =
      ModifyObject(inputs.attributeName, inputs.aclRights, inputs.rightsList, inputs.objectName,
                   inputs.objectCanonName, inputs.trusteeCanonName);

  if (runSettings.viewOnly && !runSettings.interrupted) ShowClosingNotes();
  const bool reportWhole = EndReport(inputs.appendReport);
  Terminate(changeFailed != 0 || !reportWhole ? 1 : 0);
}

}  // namespace larkspur
