/*
 * Tests how command-line letters become run settings and inputs, and the checks and defaults that
 * come after them. Apply resets, scans and applies one command line; Outcome then writes the
 * non-default values as one string, so a table row also fails when a letter changes a listed field
 * it should not touch. CheckConflicts and ApplyViewDefaults work on what Apply left in inputs and
 * the global runSettings, so they are called after it.
 */
#include "run/options.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "console/console_fixture.h"
#include "engine/run_settings.h"
#include "run/get_option.h"
#include "run/run_inputs.h"

namespace larkspur {
namespace {

// Keeps one RunInputs for the whole test, so rows applied one after another share it and depend on
// the reset at the start of Apply.
class OptionsTest : public testing::ConsoleTest {
 protected:
  // Resets, scans the command line and applies every letter, as the run sequence does.
  void Apply(std::vector<std::string> args, bool captureErrors = true) {
    args.insert(args.begin(), "larkspur");
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    // Apply does not touch optionScanner itself, so this call must also rewind the scanner;
    // otherwise the second row of a table would go on from the end of the first.
    ResetOptions(inputs);
    // Capturing sends standard error to a file. The death test passes false, since the refusal
    // would otherwise not reach the output it matches.
    if (captureErrors) ::testing::internal::CaptureStderr();
    for (;;) {
      const int letter = GetOption(static_cast<int>(args.size()), argv.data(), kOptionString);
      if (letter == -1) break;
      ApplyOption(letter, optionScanner.optarg, inputs);
    }
    if (captureErrors) ::testing::internal::GetCapturedStderr();
  }

  // The settings that differ from their defaults, in a fixed order.
  std::string Outcome() const {
    const RunSettings& s = runSettings;
    std::string text;
    auto flag = [&text](const char* name, int value) {
      if (value != 0) text += std::string(text.empty() ? "" : " ") + name;
    };
    auto field = [&text](const char* name, const char* value, bool set) {
      if (set) text += std::string(text.empty() ? "" : " ") + name + "=<" + value + ">";
    };
    flag("clearAll", s.clearAll);
    flag("searchSubtree", s.searchSubtree);
    flag("clearFirst", s.clearFirst);
    flag("viewOnly", s.viewOnly);
    flag("trusteeGiven", s.trusteeGiven);
    flag("reportOn", s.reportOn);
    flag("allTrustees", s.allTrustees);
    flag("objectRights", s.objectRights);
    flag("continuousScroll", s.continuousScroll);
    flag("debug", s.debug);
    flag("appendReport", inputs.appendReport);
    flag("objectGiven", inputs.objectGiven);
    flag("attributeGiven", inputs.attributeGiven);
    flag("rightsGiven", inputs.rightsGiven);
    field("errors", std::to_string(inputs.errorCount).c_str(), inputs.errorCount != 0);
    // A set objectGiven shows the object even when its name is empty, as object=<>, so a flag
    // without text stands out in a failing row.
    field("object", inputs.objectName, inputs.objectName[0] != '\0' || inputs.objectGiven);
    field("trustee", inputs.trusteeName, inputs.trusteeName[0] != '\0');
    field("attribute", inputs.attributeName, inputs.attributeName[0] != '\0');
    field("rights", inputs.rightsList, inputs.rightsList[0] != '\0');
    return text;
  }

  RunInputs inputs;
};

TEST_F(OptionsTest, LettersSetTheRunSettings) {
  struct Case {
    std::vector<std::string> args;
    const char* outcome;
  };
  // A blank value is stored but does not set its flag: "-n", " " gives only object=< >. After
  // "-n", "A" the flag is already on and stays on while the text is overwritten. A lone -Z selects
  // the trustee "*" and sets allTrustees; a named trustee before or after it wins, but a blank one
  // leaves allTrustees on. In the -o row the scan ends at the word Admin, so -t is not reached.
  const Case kCases[] = {
      {{}, ""},
      {{"-sv"}, "searchSubtree viewOnly"},
      {{"-s", "-v"}, "searchSubtree viewOnly"},
      {{"-nADMIN"}, "objectGiven object=<ADMIN>"},
      {{"-n", "ADMIN"}, "objectGiven object=<ADMIN>"},
      {{"-N", "A", "-n", "B"}, "objectGiven object=<B>"},
      {{"-n", "A", "-n", "  "}, "objectGiven object=<  >"},
      {{"-n", " "}, "object=< >"},
      {{"-o", "Admin", "-t", "Bob"}, "objectRights"},
      {{"-t", "Bob", "-Z"}, "clearAll clearFirst trusteeGiven trustee=<Bob>"},
      {{"-Z", "-t", "Bob"}, "clearAll clearFirst trusteeGiven trustee=<Bob>"},
      {{"-Z"}, "clearAll clearFirst trusteeGiven allTrustees trustee=<*>"},
      {{"-Z", "-t", " "}, "clearAll clearFirst trusteeGiven allTrustees trustee=< >"},
      {{"-t", " "}, "trustee=< >"},
      {{"-T", "Bob"}, "trusteeGiven trustee=<Bob>"},
      {{"-s", "-t"}, "searchSubtree"},
      {{"-t", "Bob", "-t"}, "trusteeGiven trustee=<Bob>"},
      {{"--", "-s"}, ""},
      {{"-", "-s"}, "searchSubtree"},
      {{"-f"}, "reportOn"},
      {{"-F"}, "reportOn appendReport"},
      {{"-f", "-F"}, "reportOn appendReport"},
      {{"-F", "-f"}, "reportOn appendReport"},
      {{"-q", "-Q"}, ""},
      {{"-z"}, "errors=<1>"},
      {{"-?"}, "errors=<1>"},
      {{"-zz", "-?"}, "errors=<3>"},
      {{"-r", "bad"}, "rightsGiven rights=<BAD>"},
      {{"-R*"}, "rightsGiven rights=<*>"},
      {{"-r", "  "}, "rights=<  >"},
      {{"-a", "Full_Name"}, "attributeGiven attribute=<Full_Name>"},
      {{"-A", ""}, ""},
      {{"-cdx"}, "clearFirst continuousScroll debug"},
      {{"-C", "-D", "-O", "-S", "-V", "-X"},
       "searchSubtree clearFirst viewOnly objectRights continuousScroll debug"},
  };
  for (const Case& c : kCases) {
    std::string line;
    for (const std::string& arg : c.args) line += arg + " ";
    SCOPED_TRACE(line);
    Apply(c.args);
    EXPECT_EQ(c.outcome, Outcome());
  }
}

TEST_F(OptionsTest, ResetClearsWhatAnEarlierRunLeft) {
  Apply({"-Zsvcdf", "-nX", "-tY", "-aZ", "-rR", "-z"});
  // The letters do not set these three, so the test puts them in by hand to show that the reset
  // covers them too.
  runSettings.lineCount = 9;
  runSettings.pagingOn = 1;
  runSettings.interrupted = 1;
  Apply({});
  EXPECT_EQ("", Outcome());
  EXPECT_EQ(0, runSettings.lineCount);
  EXPECT_EQ(0, runSettings.pagingOn);
  EXPECT_EQ(0, runSettings.interrupted);
  EXPECT_EQ(1, optionScanner.opterr);
}

TEST_F(OptionsTest, ConflictChecksShowTheirMessagesAndCount) {
  struct Case {
    std::vector<std::string> args;
    int errors;
    const char* shown;
  };
  // With -x, -Z and -v together only the -Z message appears and one error is counted. In the last
  // row the unknown letter z counts one and the conflict another, which makes 2.
  const Case kCases[] = {
      {{"-x", "-v"}, 1, "\nCan not use -X at the same time as -V\n"},
      {{"-Z", "-v"}, 1, "\nCan not use -Z at the same time as -V\n"},
      {{"-x", "-Z", "-v"}, 1, "\nCan not use -Z at the same time as -V\n"},
      {{"-x", "-Z"}, 0, ""},
      {{"-v"}, 0, ""},
      {{"-z", "-xv"}, 2, "\nCan not use -X at the same time as -V\n"},
  };
  for (const Case& c : kCases) {
    std::string line;
    for (const std::string& arg : c.args) line += arg + " ";
    SCOPED_TRACE(line);
    // The shown text is compared whole, so the messages of the previous row must be gone first.
    Reset();
    Apply(c.args);
    CheckConflicts(inputs);
    EXPECT_EQ(c.errors, inputs.errorCount);
    EXPECT_EQ(c.shown, display.noted);
    if (c.errors != 0) {
      // The low half of the attribute is the text colour and the next bits the background: 0x1C is
      // colour 12 on background 1. Rows without an error show no message, so there is no colour to
      // check.
      EXPECT_EQ(0x1C, videoState.attribute);
    }
  }
}

TEST_F(OptionsTest, ViewDefaultsReplaceTheAttributeRightsAndTrustee) {
  Apply({"-v", "-a", "Title", "-r", "W", "-t", "Bob"});
  // The typed Title, W and Bob each become "R". clearFirst is set here as well, since neither -x
  // nor -Z was given.
  ApplyViewDefaults(inputs);
  EXPECT_EQ(
      "clearFirst viewOnly trusteeGiven attributeGiven rightsGiven trustee=<R> attribute=<R> "
      "rights=<R>",
      Outcome());
}

TEST_F(OptionsTest, UsageTextComesInColourTen) {
  ShowUsage();
  EXPECT_EQ(0x1A, videoState.attribute);
  // A find result of 0 means that the shown text begins with this passage.
  EXPECT_EQ(0u, display.noted.find("\nUsage: LARKSPUR [options]\n\nwhere -a attrname"));
  EXPECT_NE(std::string::npos,
            display.noted.find("      -x            clears right before assigning\n"
                               "                    new ones\n\n"));
}

using OptionsDeathTest = OptionsTest;

TEST_F(OptionsDeathTest, ValuesLongerThanTheirFieldAreRefused) {
  struct Case {
    const char* option;
    int fieldChars;
  };
  const Case kCases[] = {{"-n", 257}, {"-t", 257}, {"-a", 257}, {"-r", 7}};
  // The limits are inclusive: 7 characters pass for -r and 8 are refused. The filler is a capital
  // R because -r stores its value in upper case, so a small letter would not be found again in
  // Outcome.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.option);
    const std::string fits(static_cast<std::size_t>(c.fieldChars), 'R');
    Apply({c.option, fits});
    EXPECT_NE(std::string::npos, Outcome().find("=<" + fits + ">"));
    const std::string tooLong = fits + "R";
    const std::string message = std::string("The value of ") + c.option + " is longer than " +
                                std::to_string(c.fieldChars) + " characters.";
    // The braces run in a child process, so the changed display and descriptors do not reach this
    // one. EXPECT_EXIT matches standard error only; copying descriptor 2 over 1 makes text written
    // to standard output visible to it as well.
    EXPECT_EXIT(
        {
          UseDisplay(nullptr);
          dup2(2, 1);
          Apply({c.option, tooLong}, false);
        },
        ::testing::ExitedWithCode(1), message);
  }
}

}  // namespace
}  // namespace larkspur
