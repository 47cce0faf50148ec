/*
 * Tests the command-line scanner by feeding it built argument lists and checking the letters it
 * hands out, the index where it stops and its error text. RunScanner calls GetOption until it
 * returns -1 and packs the outcome into a Scan, which the table test compares row by row. Tests
 * that look at single calls, or change optind between two calls, call GetOption directly. The scan
 * position lives in the global optionScanner, so a test puts a fresh one there before it scans.
 */
#include "run/get_option.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/display_device.h"

namespace larkspur {
namespace {

// The scanner's messages go straight to the standard error handle, with no display in use.
class GetOptionTest : public ::testing::Test {
 protected:
  void SetUp() override { before_ = UseDisplay(nullptr); }
  void TearDown() override { UseDisplay(before_); }

 private:
  DisplayDevice* before_ = nullptr;
};

// The letters GetOption hands out, each with its argument as "letter=argument", then where the
// scan stopped and what went to the standard error handle.
struct Scan {
  std::string letters;
  int optind = 0;
  std::string err;
};

Scan RunScanner(std::vector<std::string> args, int opterr = 1) {
  // The program name fills index 0. It must go in before the pointers are gathered, because the
  // insertion moves the strings and would leave earlier pointers dangling.
  args.insert(args.begin(), "prog");
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  // Ends the array as main's argv does. The count passed to GetOption is args.size(), so this null
  // is not counted as an argument.
  argv.push_back(nullptr);
  optionScanner = OptionScanner{};
  optionScanner.opterr = static_cast<std::int16_t>(opterr);
  Scan scan;
  ::testing::internal::CaptureStderr();
  // Ends the test even if the scanner never returned -1.
  for (int guard = 0; guard < 50; ++guard) {
    const int letter = GetOption(static_cast<int>(args.size()), argv.data(),
                                 "cCdDfFoOqQsSvVxXZa:A:n:N:r:R:t:T:");
    if (letter == -1) break;
    if (!scan.letters.empty()) scan.letters += ' ';
    scan.letters += static_cast<char>(letter);
    if (optionScanner.optarg != nullptr) scan.letters += std::string("=") + optionScanner.optarg;
  }
  scan.err = ::testing::internal::GetCapturedStderr();
  scan.optind = optionScanner.optind;
  return scan;
}

TEST_F(GetOptionTest, ScansClustersArgumentsAndTheEnd) {
  struct Case {
    std::vector<std::string> args;
    const char* letters;
    int optind;  // where the scan stopped
    const char* err;
  };
  // For "-sn", "X", "-v", s comes out of the cluster, n closes it and takes X from index 2, and v
  // at index 3 leaves optind at 4. A plain word ends the scan where it stands, while anything
  // starting with "--" ends it one past itself, and a lone "-" is stepped over.
  const Case kCases[] = {
      {{}, "", 1, ""},
      {{"-sv"}, "s v", 2, ""},
      {{"-s", "-v"}, "s v", 3, ""},
      {{"-nADMIN"}, "n=ADMIN", 2, ""},
      {{"-n", "ADMIN"}, "n=ADMIN", 3, ""},
      {{"-vnCN=Admin", "-s"}, "v n=CN=Admin s", 3, ""},
      {{"-sn", "X", "-v"}, "s n=X v", 4, ""},
      {{"-t", "-Z"}, "t=-Z", 3, ""},
      {{"-o", "Admin", "-t", "Bob"}, "o", 2, ""},
      {{"-s", "word", "-v"}, "s", 2, ""},
      {{"--", "-s"}, "", 2, ""},
      {{"-s", "--x", "-v"}, "s", 3, ""},
      {{"-", "-s"}, "s", 3, ""},
      {{"-s", "-"}, "s", 3, ""},
      {{"-s", "-t"}, "s", 3, "prog: option requires an argument t\r\n"},
      {{"-st"}, "s", 2, "prog: option requires an argument t\r\n"},
      {{"-z"}, "?", 2, "prog: illegal option z\r\n"},
      {{"-?"}, "?", 2, "prog: illegal option ?\r\n"},
      {{"-s:v"}, "s ? v", 2, "prog: illegal option :\r\n"},
      {{"-zq", "-Z"}, "? q Z", 3, "prog: illegal option z\r\n"},
  };
  for (const Case& c : kCases) {
    std::string line;
    for (const std::string& arg : c.args) line += arg + " ";
    SCOPED_TRACE(line);
    const Scan scan = RunScanner(c.args);
    EXPECT_EQ(c.letters, scan.letters);
    EXPECT_EQ(c.optind, scan.optind);
    EXPECT_EQ(c.err, scan.err);
  }
}

TEST_F(GetOptionTest, StaysAtTheEndAfterAMissingArgument) {
  std::string program = "prog", option = "-st";
  char* argv[] = {program.data(), option.data(), nullptr};
  optionScanner = OptionScanner{};
  optionScanner.opterr = 0;
  // After s, the letter t has no text left in its cluster and no following argument, so the scan
  // ends with -1 instead of a "?".
  EXPECT_EQ('s', GetOption(2, argv, "st:"));
  EXPECT_EQ(-1, GetOption(2, argv, "st:"));
  EXPECT_EQ(-1, GetOption(2, argv, "st:"));
  EXPECT_EQ(2, optionScanner.optind);
  EXPECT_EQ(nullptr, optionScanner.optarg);
}

TEST_F(GetOptionTest, WritesNoMessageWithoutOpterr) {
  const Scan scan = RunScanner({"-z", "-t"}, 0);
  EXPECT_EQ("?", scan.letters);
  EXPECT_EQ("", scan.err);
}

TEST_F(GetOptionTest, StartsAfreshWhenOptindIsZero) {
  std::string first = "-s", second = "-v";
  // The program name slot also holds "-s": a restart that read index 0 would give s twice and fail
  // the check for v.
  char* argv[] = {first.data(), first.data(), second.data(), nullptr};
  optionScanner = OptionScanner{};
  EXPECT_EQ('s', GetOption(3, argv, "sv"));
  optionScanner.optind = 0;
  EXPECT_EQ('s', GetOption(3, argv, "sv"));
  EXPECT_EQ('v', GetOption(3, argv, "sv"));
  EXPECT_EQ(-1, GetOption(3, argv, "sv"));
}

}  // namespace
}  // namespace larkspur
