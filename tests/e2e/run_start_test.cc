/*
 * Checks how a run of the program begins: what it prints, on which stream, and with which exit
 * code, before it does its work on the tree. Tests that need the tree go through Run, which
 * supplies the directory and the context and afterwards checks that the entries are unchanged. The
 * two tests of a client that cannot start bypass Run, so that no directory is named to the
 * program. Runs that would stop at a prompt get ESC as their input, which ends them there with
 * code 0.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "e2e/run_e2e_fixture.h"

namespace larkspur::testing {
namespace {

// Runs the program on a terminal of 80 x 25 with no directory client; returns all the
// terminal received, standard output and standard error together.
std::string RunOnTerminalWithoutClient(const std::string& cwd, int* exitCode) {
  // getenv gives null when PATH is unset, and building a std::string from null is undefined, so an
  // empty value takes its place.
  const char* path = std::getenv("PATH");
  const RunResult result = RunLarkspurOnTerminal(
      {}, cwd, {std::string("PATH=") + (path != nullptr ? path : ""), "TERM=xterm"});
  *exitCode = result.exitCode;
  return result.out;
}

// Compared whole, spaces and blank lines included: right after the banner for option errors, and
// at the very start of the output of --help.
constexpr const char* kUsage =
    "\n"
    "Usage: LARKSPUR [options]\n\n"
    "where -a attrname   specifies attribute name\n"
    "      -c            specifies continuous scroll\n"
    "      -f            generates a report file\n"
    "      -F            appends to a report file\n"
    "      -n oName      target object name\n"
    "      -o oName      assigns rights to object\n"
    "      -r rightslist specifies rights\n"
    "      -s            specifies search subtree\n"
    "      -t tName      trustee object name\n"
    "      -v            view rights of target object\n"
    "      -x            clears right before assigning\n"
    "                    new ones\n\n";

using RunStart = RunE2E;

TEST_F(RunStart, WithoutTheClientNothingElseHappens) {
  // One row has an unknown option, one a conflicting pair and one valid options. All must end
  // alike, which shows that the client is started before the options are judged.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"-z"}, {"-x", "-v"}, {"-n", "Bob"}}) {
    SCOPED_TRACE(args.empty() ? "no options" : args[0]);
    // Called directly because Run would add LARKSPUR_DIRECTORY to the environment, and the client
    // could then start.
    const RunResult result = RunLarkspur(args, "", dir.path(), {});
    EXPECT_EQ(1, result.exitCode);
    EXPECT_EQ("\nCan not initialize NetWare API.\nMake sure VLM/NETX is loaded.\n", result.out);
    EXPECT_EQ(std::string::npos, result.err.find("illegal option"));
  }
}

TEST_F(RunStart, WithoutTheClientTheTerminalKeepsTheCauseAndTheLines) {
  // Nothing is set up yet, so the screen is not taken: no sequence clears away the client's
  // line that names the cause.
  int exitCode = -1;
  const std::string shown = RunOnTerminalWithoutClient(dir.path(), &exitCode);
  EXPECT_EQ(1, exitCode);
  EXPECT_NE(std::string::npos, shown.find("LARKSPUR_DIRECTORY")) << shown;
  // A terminal turns each \n into \r\n on output, so the two lines that the test above reads with
  // \n are looked for with \r\n here.
  EXPECT_NE(std::string::npos,
            shown.find("Can not initialize NetWare API.\r\nMake sure VLM/NETX is loaded.\r\n"))
      << shown;
  EXPECT_EQ(std::string::npos, shown.find('\x1b')) << shown;
}

TEST_F(RunStart, OptionErrorsShowTheUsageText) {
  const std::string program = LARKSPUR_BINARY;
  struct Case {
    std::vector<std::string> args;
    const char* conflicts;
    // What follows the program's path on standard error; empty means that standard error must be
    // empty, path included.
    const char* err;
  };
  // A run names one conflict at most: -x -Z -v reports only -Z. A conflict does not hide an
  // unknown letter, though: -xvz gives the conflict on standard output and the illegal z on
  // standard error.
  const Case kCases[] = {
      {{"-z"}, "", ": illegal option z\r\n"},
      {{"-?", "-n", "Bob"}, "", ": illegal option ?\r\n"},
      {{"-x", "-v"}, "\nCan not use -X at the same time as -V\n", ""},
      {{"-Z", "-v"}, "\nCan not use -Z at the same time as -V\n", ""},
      {{"-x", "-Z", "-v"}, "\nCan not use -Z at the same time as -V\n", ""},
      {{"-xvz"}, "\nCan not use -X at the same time as -V\n", ": illegal option z\r\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.args[0]);
    const RunResult result = Run(c.args);
    EXPECT_EQ(1, result.exitCode);
    EXPECT_EQ(std::string(kBanner) + c.conflicts + kUsage, result.out);
    EXPECT_EQ(c.err[0] == '\0' ? "" : program + c.err, result.err);
  }
}

TEST_F(RunStart, MissingArgumentIsNoErrorAndTheValueIsAskedFor) {
  const RunResult result = Run({"-n", "Bob", "-t"}, "\x1b");
  EXPECT_EQ(0, result.exitCode);
  EXPECT_EQ(std::string(LARKSPUR_BINARY) + ": option requires an argument t\r\n", result.err);
  // The target came with -n, so the first question is for the trustee, whose option had no value;
  // ESC answers it.
  EXPECT_EQ(std::string(kBanner) + "\nTrustee:    \n", result.out);
}

TEST_F(RunStart, ArgumentThatIsNotUtf8IsRefusedBeforeAnything) {
  // E2 86 are the first two bytes of a three-byte UTF-8 sequence, so the text breaks off inside a
  // character. Arguments are counted from 1 after the program's name, which makes this value
  // argument 2.
  const RunResult result = Run({"-n", "Bob\xE2\x86"});
  EXPECT_EQ(1, result.exitCode);
  EXPECT_EQ("", result.out);
  EXPECT_EQ(std::string(LARKSPUR_BINARY) + ": argument 2 is not UTF-8 text.\n", result.err);
}

TEST_F(RunStart, ArgumentsInTheCodePageAreTaken) {
  // U+00E9 is a letter of the code page: it travels in it and comes back out as UTF-8.
  const RunResult result = Run({"-d", "-n", "Andr\xC3\xA9"}, "\x1b");
  EXPECT_EQ(0, result.exitCode);
  // The tree has no such user, yet the run gets as far as the trustee prompt: up to there the name
  // is only completed with the context Sales.Acme.
  EXPECT_EQ(std::string(kBanner) +
                "ccode = <0x0> (0)\n"
                "objectName=<Andr\xC3\xA9>\n"
                "ObjectCanonName=<CN=Andr\xC3\xA9.OU=Sales.O=Acme>\n"
                "\nTrustee:    \n",
            result.out);
  // A character outside it, or a control, travels as its escape.
  const RunResult escaped = Run({"-d", "-n", "Bob\xE2\x86\x92\t"}, "\x1b");
  EXPECT_EQ(0, escaped.exitCode);
  EXPECT_NE(std::string::npos, escaped.out.find("objectName=<Bob{U+2192}{U+0009}>\n"))
      << escaped.out;
}

TEST_F(RunStart, ValueLongerThanItsFieldIsRefused) {
  struct Case {
    const char* option;
    std::size_t longest;
  };
  const Case kCases[] = {{"-n", 257}, {"-T", 257}, {"-a", 257}, {"-r", 7}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.option);
    // One character over the limit, such as 258 for -n or 8 for -r. The letter x is no matter for
    // -r, since the length is refused before the letters are judged.
    const RunResult result = Run({c.option, std::string(c.longest + 1, 'x')});
    EXPECT_EQ(1, result.exitCode);
    EXPECT_EQ(std::string("\nThe value of ") + c.option + " is longer than " +
                  std::to_string(c.longest) + " characters.\nProgram execution terminated.\n",
              result.out);
  }
}

TEST_F(RunStart, HelpAndVersionAnswerOnStandardOutputWithCodeZero) {
  const RunResult help = Run({"--help"});
  EXPECT_EQ(0, help.exitCode);
  EXPECT_EQ("", help.err);
  // Position 0 means that no banner comes before the usage text, unlike after an option error.
  EXPECT_EQ(0u, help.out.find(kUsage)) << help.out;
  EXPECT_NE(std::string::npos, help.out.find("      --version     shows the program's version\n"));
  // The prompt for a target must not appear: help answers and ends without asking for anything.
  EXPECT_EQ(std::string::npos, help.out.find("ObjectName"));
  // After other options too, but not as the value of one: that is a target's name.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--version"}, std::vector<std::string>{"-sv", "--version"}}) {
    const RunResult version = Run(args);
    EXPECT_EQ(0, version.exitCode);
    EXPECT_EQ("Larkspur Version MT-1.10\n", version.out);
    EXPECT_EQ("", version.err);
  }
  const RunResult named = Run({"-v", "-c", "-n", "--help"});
  // Here --help is taken as the value of -n, so the run looks for an object of that name and
  // fails.
  EXPECT_EQ(1, named.exitCode);
  EXPECT_NE(std::string::npos, named.out.find("NDS object [--help] does not exist")) << named.out;
  // Anything else after "--" still ends the options, as it always did.
  const RunResult other = Run({"--helpme"}, "\x1b");
  EXPECT_EQ(0, other.exitCode);
  // Only the exact words are special. With --helpme the options end with no target set, so the
  // program asks for one.
  EXPECT_EQ(std::string(kBanner) + "\nObjectName: \n", other.out);
}

TEST_F(RunStart, RightsThatAreNoLettersAreNamedAsTheyAreShown) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // The length limit counts characters as typed, not as shown: seven tabs would take 56 characters
  // as escapes and still pass, while eight tabs are refused. The message names only the first bad
  // character, and -o changes its wording from ATTRIBUTE to OBJECT.
  const Case kCases[] = {
      {{"-r", "\t"}, "Invalid ATTRIBUTE rights specified: [{U+0009}]\n"},
      {{"-r", "R\x1b", "-o"}, "Invalid OBJECT rights specified: [{U+001B}]\n"},
      // Seven characters, each an escape, still fit.
      {{"-r", "\t\t\t\t\t\t\t"}, "Invalid ATTRIBUTE rights specified: [{U+0009}]\n"},
      {{"-r", "R\xE2\x86\x92"}, "Invalid ATTRIBUTE rights specified: [{U+2192}]\n"},
      {{"-r", "R?"}, "Invalid ATTRIBUTE rights specified: [?]\n"},
      {{"-r", "\t\t\t\t\t\t\t\t"},
       "\nThe value of -r is longer than 7 characters.\nProgram execution terminated.\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.args[1]);
    // Target, trustee and attribute are all given, so no prompt comes up and the rights alone
    // decide how the run ends.
    std::vector<std::string> args = {"-n", "Bob", "-t", "Carol", "-a", "Title"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult result = Run(args);
    EXPECT_EQ(1, result.exitCode);
    const std::string message = c.message;
    // Must stop the test here: with output shorter than the message, the unsigned subtraction
    // below would wrap to a huge position and substr would throw.
    ASSERT_GE(result.out.size(), message.size()) << result.out;
    // Only the end of the output is compared, so whatever is printed ahead of the message does not
    // matter.
    EXPECT_EQ(message, result.out.substr(result.out.size() - message.size()));
  }
}

}  // namespace
}  // namespace larkspur::testing
