/*
 * Checks the scans that measure runs of plain text and the conversions between bytes and 16-bit
 * units. Fixed tables pin the exact run lengths. The PlainRuns tests then feed random texts to
 * each function and to its ByLoop twin and require the same answer, first on bytes, then on code
 * units placed at an odd address.
 */
#include "pc/ascii_run.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace larkspur {
namespace {

TEST(PrintableAsciiRun, EndsAtTheFirstByteOutsideTheRunWhereverItIs) {
  struct Case {
    char end;
    bool braceEnds;
  };
  // The controls and high bytes sit right at the edges of the range: 0x1f is just below the space
  // and 0x7f just above the tilde.
  const Case kCases[] = {{'\0', false}, {'\n', false}, {'\x1f', false}, {'\x7f', false},
                         {'\x80', false}, {'\xff', false}, {'{', true}};
  // Every printable character stays in the run, the space and the tilde at its edges too.
  std::string printable;
  for (char c = ' '; c <= '~'; ++c) printable += c;
  for (const Case& c : kCases) {
    for (std::size_t length = 0; length <= 40; ++length) {
      // Steps of 7 through the 95 printable characters give a different character at each of up to
      // 40 places. The space comes at place 0, '{' at 13 (13 * 7 = 91) and the tilde at 27.
      std::string run;
      while (run.size() < length) run += printable[(run.size() * 7) % printable.size()];
      // Place 13 of the filler is '{', which would end the run too early when a brace ends it.
      if (c.braceEnds) {
        for (char& ch : run) ch = ch == '{' ? '}' : ch;
      }
      SCOPED_TRACE(testing::Message() << int(static_cast<unsigned char>(c.end)) << " after "
                                      << length);
      EXPECT_EQ(length, PrintableAsciiRun(run, c.braceEnds));
      // Plain characters after the end must not lengthen the run, and the growing tail moves the
      // end to varying distances from the end of the text. The end is appended as a char, so '\0'
      // becomes a real byte of the text.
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
  // The tab row counts 40 + 1 + 40 = 81: the line feed belongs to the run and the tab stops it.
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

// Texts of every length up to 40 (the edges of the pieces of eight and sixteen and past them),
// mostly plain, with a character that ends a run at a random place or none.
std::vector<std::u16string> MixedTexts(const std::vector<char16_t>& enders) {
  // The fixed seed makes every run try the same texts, so a failure can be repeated.
  std::mt19937 random(20270103);
  std::vector<std::u16string> texts;
  for (std::size_t length = 0; length <= 40; ++length) {
    for (int round = 0; round < 60; ++round) {
      std::u16string text;
      // 0x5F values from 0x20 give 0x20 to 0x7E, so '{' can also turn up here without being placed
      // as an ender.
      for (std::size_t i = 0; i < length; ++i) text += static_cast<char16_t>(0x20 + random() % 0x5F);
      const int kinds = round % 3;  // none, one or two characters that end a run
      // An empty text gets no ender, which also keeps the remainder below from dividing by zero.
      // Two enders may land on the same place.
      for (int k = 0; k < kinds && length > 0; ++k) {
        text[random() % length] = enders[random() % enders.size()];
      }
      texts.push_back(text);
    }
  }
  return texts;
}

// Keeps only the low byte of each unit, so it is used just for texts whose units all fit in a
// byte.
std::string Bytes(const std::u16string& text) {
  std::string bytes;
  for (const char16_t c : text) bytes += static_cast<char>(c);
  return bytes;
}

// The code units of text as a buffer holds them: one after another, from an odd address.
std::vector<std::uint8_t> Units(const std::u16string& text) {
  // Callers pass data() + 1, past the filler byte; three units take 1 + 6 + 1 = 8 bytes.
  std::vector<std::uint8_t> units(1 + 2 * text.size() + 1, 0xEE);
  std::memcpy(units.data() + 1, text.data(), 2 * text.size());
  return units;
}

TEST(PlainRuns, TheVectorPathsAgreeWithTheLoopsOnBytes) {
  const std::vector<char16_t> kEnders = {0x00, 0x09, '\n', 0x1F, 0x7F, '{', 0x80, 0xA0, 0xC3, 0xFF};
  for (const std::u16string& wide : MixedTexts(kEnders)) {
    const std::string text = Bytes(wide);
    SCOPED_TRACE(testing::Message() << "length " << text.size() << ": " << text);
    for (const bool braceEnds : {false, true}) {
      EXPECT_EQ(PrintableAsciiRunByLoop(text, braceEnds), PrintableAsciiRun(text, braceEnds));
    }
    // Two bytes per character and one spare: if only one of the two versions writes past the end,
    // the buffers differ.
    std::vector<std::uint8_t> byVector(2 * text.size() + 1, 0xEE);
    std::vector<std::uint8_t> byLoop = byVector;
    const bool plain = WidenPlainTextByLoop(text, byLoop.data());
    ASSERT_EQ(plain, WidenPlainText(text, byVector.data()));
    // The output is compared only for plain text; what a refused text leaves in the buffer is not
    // checked.
    if (plain) {
      EXPECT_EQ(byLoop, byVector);
    }
  }
}

TEST(PlainRuns, TheVectorPathsAgreeWithTheLoopsOnCodeUnits) {
  // Units whose low byte alone would look plain, and the edges of the plain range.
  const std::vector<char16_t> kEnders = {0x00, 0x1F, 0x7F, '{', 0x80, 0xFF, 0x100, 0x141,
                                         0x7FFF, 0x8000, 0x8041, 0xFF5B, 0xFFFF};
  for (const std::u16string& text : MixedTexts(kEnders)) {
    SCOPED_TRACE(testing::Message() << "length " << text.size());
    const std::vector<std::uint8_t> units = Units(text);
    const bool plain = ArePlainUnitsByLoop(units.data() + 1, text.size());
    ASSERT_EQ(plain, ArePlainUnits(units.data() + 1, text.size()));
    // Narrowing is tried only on units that passed the plain check.
    if (!plain) continue;
    std::string byVector(text.size() + 1, '#');
    std::string byLoop = byVector;
    NarrowPlainUnits(units.data() + 1, text.size(), byVector.data());
    NarrowPlainUnitsByLoop(units.data() + 1, text.size(), byLoop.data());
    EXPECT_EQ(byLoop, byVector);
    // Compares with the expected text itself, so both versions cannot pass by making the same
    // mistake, and the '#' shows that nothing was written past the end.
    EXPECT_EQ(Bytes(text) + '#', byVector);
  }
}

}  // namespace
}  // namespace larkspur
