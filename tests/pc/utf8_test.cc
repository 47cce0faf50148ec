/*
 * Checks the UTF-8 reader and the UTF-16 conversions against exact texts. Characters turns bytes
 * into code points through NextUtf8Character, and the table compares that result with what IsUtf8
 * says of the same bytes. The later tests look for a bad byte at many offsets and send text
 * through WriteUtf16 and back through ReadUtf16, first whole, then broken.
 */
#include "pc/utf8.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace larkspur {
namespace {

// The characters read from text, U+FFFD standing for each byte that is not UTF-8.
std::u32string Characters(std::string_view text) {
  std::u32string characters;
  // There is no step here: NextUtf8Character has to move at forward even when it refuses a byte,
  // or this loop would not end.
  for (std::size_t at = 0; at < text.size();) {
    char32_t code = 0;
    characters += NextUtf8Character(text, &at, &code) ? code : U'\uFFFD';
  }
  return characters;
}

TEST(Utf8, ReadsEveryLengthAndRefusesWhatIsNotUtf8ByteByByte) {
  struct Case {
    const char* name;
    std::string text;
    std::u32string characters;
  };
  const Case kCases[] = {
      {"ASCII and controls", "a\t\x7f", U"a\t\x7f"},
      {"two, three and four bytes", "\xc3\xa9\xe6\x9d\xb1\xf0\x9f\x98\x80", U"\u00e9\u6771\U0001F600"},
      {"the last character", "\xf4\x8f\xbf\xbf", U"\U0010FFFF"},
      {"overlong dot", "\xc0\xae", U"\uFFFD\uFFFD"},
      {"overlong slash of three bytes", "\xe0\x80\xaf", U"\uFFFD\uFFFD\uFFFD"},
      {"overlong of four bytes", "\xf0\x8f\xbf\xbf", U"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"surrogate", "\xed\xa0\x80z", U"\uFFFD\uFFFD\uFFFDz"},
      {"past U+10FFFF", "\xf4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"lead past 0xF4", "\xf5\x80", U"\uFFFD\uFFFD"},
      {"cut short at the end", "a\xe6\x9d", U"a\uFFFD\uFFFD"},
      {"cut short by ASCII", "\xe6\x9d" "b", U"\uFFFD\uFFFDb"},
      {"lone continuation", "\x80x", U"\uFFFDx"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.characters, Characters(c.text));
    // No case holds a real U+FFFD, so finding one in the expected text means that a byte was
    // refused and IsUtf8 must say no.
    EXPECT_EQ(c.characters.find(U'\uFFFD') == std::u32string::npos, IsUtf8(c.text));
  }
}

TEST(Utf8, AFaultPastTheFirstEightAsciiBytesIsFound) {
  for (std::size_t at = 0; at <= 20; ++at) {
    std::string text(24, 'a');
    text[at] = '\xc0';
    EXPECT_FALSE(IsUtf8(text)) << at;
  }
  EXPECT_TRUE(IsUtf8(std::string(24, 'a')));
}

TEST(Utf8, EveryCharacterRoundTripsThroughUtf16) {
  std::string text;
  for (const char32_t code : {0x0, 0x41, 0x7F, 0x80, 0x7FF, 0x800, 0xD7FF, 0xE000, 0xFFFD,
                              0xFFFF, 0x10000, 0x1F600, 0x10FFFF}) {
    AppendUtf8(code, &text);
  }
  // The extra byte lets the units start one byte past the start of the buffer, so both conversions
  // must cope with an address that is not aligned for char16_t.
  std::vector<std::uint8_t> units(2 * Utf16Length(text) + 1);
  // Three characters past U+FFFF take two units each.
  EXPECT_EQ(13U + 3U, Utf16Length(text));
  WriteUtf16(text, units.data() + 1);
  std::string back;
  ReadUtf16(units.data() + 1, Utf16Length(text), &back);
  EXPECT_EQ(text, back);
}

TEST(Utf8, BrokenTextBecomesReplacementsInUtf16AndALoneSurrogateBack) {
  const std::string broken = "a\xc0\xae" "b";
  ASSERT_EQ(4U, Utf16Length(broken));
  std::vector<std::uint8_t> units(8);
  WriteUtf16(broken, units.data());
  std::string back;
  ReadUtf16(units.data(), 4, &back);
  EXPECT_EQ("a\xef\xbf\xbd\xef\xbf\xbd" "b", back);

  const char16_t lone[] = {u'x', 0xD800, u'y', 0xDC00};
  // back still holds the text of the first half, so this also needs ReadUtf16 to replace its
  // target instead of appending to it.
  ReadUtf16(reinterpret_cast<const std::uint8_t*>(lone), 4, &back);
  EXPECT_EQ("x\xef\xbf\xbdy\xef\xbf\xbd", back);
}

}  // namespace
}  // namespace larkspur
