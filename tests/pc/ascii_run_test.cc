/*
 * Checks two functions that count how many bytes at the start of a text belong to a run.
 * PrintableAsciiRun takes space to tilde and can be told to stop at '{'; AsciiLinesRun takes line
 * feeds as well. Many lengths are tried so that the end falls at many offsets.
 */
#include "pc/ascii_run.h"

#include <gtest/gtest.h>

#include <string>

namespace larkspur {
namespace {

TEST(PrintableAsciiRun, EndsAtTheFirstByteOutsideTheRunWhereverItIs) {
  struct Case {
    char end;
    bool braceEnds;
  };
  const Case kCases[] = {{'\0', false}, {'\n', false}, {'\x1f', false}, {'\x7f', false},
                         {'\x80', false}, {'\xff', false}, {'{', true}};
  // Every printable character stays in the run, the space and the tilde at its edges too.
  std::string printable;
  for (char c = ' '; c <= '~'; ++c) printable += c;
  for (const Case& c : kCases) {
    for (std::size_t length = 0; length <= 40; ++length) {
      std::string run;
      while (run.size() < length) run += printable[(run.size() * 7) % printable.size()];
      if (c.braceEnds) {
        // '{' stands 91 places after the space, and 7 * 13 = 91, so a run of more than 13
        // characters has one at position 13 and would end there.
        for (char& ch : run) ch = ch == '{' ? '}' : ch;
      }
      SCOPED_TRACE(testing::Message() << int(static_cast<unsigned char>(c.end)) << " after "
                                      << length);
      EXPECT_EQ(length, PrintableAsciiRun(run, c.braceEnds));
      // The tail is printable too, so a count that carried on past the end byte would come out too
      // long.
      for (std::size_t tail = 0; tail <= 20; ++tail) {
        const std::string text = run + c.end + std::string(tail, 'x');
        EXPECT_EQ(length, PrintableAsciiRun(text, c.braceEnds));
      }
    }
  }
}

TEST(PrintableAsciiRun, TakesABraceUnlessItEndsTheRun) {
  const std::string text = std::string(20, 'a') + "{U+0416}" + std::string(20, 'b');
  EXPECT_EQ(text.size(), PrintableAsciiRun(text));
  EXPECT_EQ(20U, PrintableAsciiRun(text, true));
  EXPECT_EQ(0U, PrintableAsciiRun("{", true));
}

TEST(AsciiLinesRun, TakesLineFeedsAndStopsAtAnyOtherControl) {
  struct Case {
    std::string text;
    std::size_t run;
  };
  const std::string kLong(40, 'y');
  // The long case counts 40 + 1 + 40 = 81 bytes: the line feed belongs to the run, the tab ends
  // it.
  const Case kCases[] = {{"", 0},
                         {"\n", 1},
                         {"\n\nab\n", 5},
                         {"ab\rcd", 2},
                         {kLong + "\n" + kLong + "\t" + kLong, 81},
                         {"\n" + kLong + "\x82", 41},
                         {"x\n\x7f", 2}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.run, AsciiLinesRun(c.text));
  }
}

}  // namespace
}  // namespace larkspur
