/*
 * Checks the two texts made from a signed 16-bit code, hex first and decimal first, and the step
 * failure line, which has to reach the display as plain output.
 */
#include "console/code_text.h"

#include <gtest/gtest.h>

#include <string>

#include "console/console_fixture.h"

namespace larkspur {
namespace {

TEST(CodeText, ShowsTheSixteenBitCodeBothWays) {
  struct Case {
    std::int16_t ccode;
    const char* hexThenDecimal;
    const char* decimalThenHex;
  };
  const Case kCases[] = {
      {0, "0x0 (0)", "0 (0x0)"},
      {-601, "0xfda7 (-601)", "-601 (0xfda7)"},
      {-328, "0xfeb8 (-328)", "-328 (0xfeb8)"},
      {-1, "0xffff (-1)", "-1 (0xffff)"},
      {-32768, "0x8000 (-32768)", "-32768 (0x8000)"},
      {32767, "0x7fff (32767)", "32767 (0x7fff)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.ccode);
    EXPECT_STREQ(c.hexThenDecimal, HexThenDecimal(c.ccode).text);
    EXPECT_STREQ(c.decimalThenHex, DecimalThenHex(c.ccode).text);
  }
}

class StepFailureTest : public testing::ConsoleTest {};

TEST_F(StepFailureTest, IsPlainOutputWithTheStep) {
  PrintStepFailure("4(1)", -603);
  PrintStepFailure("12", -601);
  // As sixteen bits -603 is 65536 - 603 = 64933, or 0xfda5. The step text is written as given, and
  // no screen character may be noted.
  EXPECT_EQ("4(1). ccode=-603 (0xfda5)\n12. ccode=-601 (0xfda7)\n", display.plain);
  EXPECT_EQ("", display.noted);
}

}  // namespace
}  // namespace larkspur
