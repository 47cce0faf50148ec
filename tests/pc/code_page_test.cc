#include "pc/code_page.h"

#include <gtest/gtest.h>

#include <string>

namespace larkspur {
namespace {

TEST(CodePage, EveryByteRoundTripsThroughUtf8) {
  for (int byte = 0; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    std::string cp850(1, static_cast<char>(byte));
    std::string back;
    ASSERT_TRUE(Utf8ToCp850(Cp850ToUtf8(cp850), &back));
    EXPECT_EQ(cp850, back);
  }
}

TEST(CodePage, ConvertsKnownCharactersBothWays) {
  struct Case {
    const char* cp850;
    const char* utf8;
  };
  const Case kCases[] = {
      {"", ""},
      {"Hello, world", "Hello, world"},
      {"\x82t\x82", "\xc3\xa9t\xc3\xa9"},                         // été
      {"M\x81nchen \x9e \xb0\xc9", "M\xc3\xbcnchen \xc3\x97 \xe2\x96\x91\xe2\x95\x94"},
      {"\xff\xd5", "\xc2\xa0\xc4\xb1"},                            // no-break space, dotless i
      {"tab\there\n", "tab\there\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(c.utf8, Cp850ToUtf8(c.cp850));
    std::string cp850;
    ASSERT_TRUE(Utf8ToCp850(c.utf8, &cp850));
    EXPECT_EQ(c.cp850, cp850);
  }
}

TEST(CodePage, RefusesWhatTheCodePageLacksAndLeavesOutAlone) {
  const char* kRefused[] = {"\xe2\x82\xac", "caf\xc3\xa9 \xe4\xb8\xad", "\xf0\x9f\x98\x80",
                            "broken \xc3", "\xff\xfe"};
  for (const char* utf8 : kRefused) {
    SCOPED_TRACE(utf8);
    std::string out = "untouched";
    EXPECT_FALSE(Utf8ToCp850(utf8, &out));
    EXPECT_EQ("untouched", out);
  }
}

TEST(CodePage, ControlBytesShowAsGlyphs) {
  struct Case {
    const char* cp850;
    const char* glyphs;
  };
  const Case kCases[] = {
      {"\x01", "\xe2\x98\xba"},  // smiling face
      {"\x07", "\xe2\x80\xa2"},  // bullet
      {"\x08\x09\x0a\x0d", "\xe2\x97\x98\xe2\x97\x8b\xe2\x97\x99\xe2\x99\xaa"},
      {"\x1b", "\xe2\x86\x90"},  // left arrow
      {"\x7f", "\xe2\x8c\x82"},  // house
      {"a\x82", "a\xc3\xa9"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.glyphs);
    EXPECT_EQ(c.glyphs, Cp850GlyphsToUtf8(c.cp850));
  }
  // Every control code has a glyph with no control byte in it.
  for (int byte = 0; byte < 256; ++byte) {
    for (unsigned char out : Cp850GlyphsToUtf8(std::string(1, static_cast<char>(byte)))) {
      EXPECT_FALSE(out < 0x20 || out == 0x7F) << byte;
    }
  }
}

}  // namespace
}  // namespace larkspur
