#include "directory/client/plain_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace larkspur {
namespace {

// The texts as a buffer holds them: code units one after another, unaligned.
struct Units {
  std::vector<std::uint8_t> bytes;
  BufferText Text(std::size_t count) const { return BufferText{bytes.data() + 1, count}; }
};

Units UnitsOf(const std::u16string& text) {
  Units units;
  units.bytes.assign(1 + 2 * text.size(), 0xEE);
  std::memcpy(units.bytes.data() + 1, text.data(), 2 * text.size());
  return units;
}

bool PlainByHand(const std::u16string& text) {
  for (const char16_t unit : text) {
    if (unit < 0x20 || unit >= 0x7F || unit == '{') return false;
  }
  return true;
}

TEST(PlainText, EveryUnitAtEveryPlaceOfEveryLengthIsJudgedAsOneByOne) {
  // A unit at each place of texts of every length the steps of eight and four cover: the
  // edges of the plain range, the brace, and units whose high byte alone is set.
  const char16_t kUnits[] = {0x00, 0x1F, 0x20, 0x41, 0x7A, '{', 0x7C, 0x7E, 0x7F,
                             0xA0, 0xFF, 0x100, 0x141, 0x7FFF, 0x8000, 0x8041, 0xFFFF};
  for (std::size_t length = 0; length <= 25; ++length) {
    for (std::size_t at = 0; at < length; ++at) {
      for (const char16_t unit : kUnits) {
        std::u16string text(length, u'a');
        text[at] = unit;
        SCOPED_TRACE(testing::Message() << "length " << length << " at " << at << " unit "
                                        << static_cast<unsigned>(unit));
        EXPECT_EQ(PlainByHand(text), IsPlainText(UnitsOf(text).Text(length)));
      }
    }
  }
  EXPECT_TRUE(IsPlainText(BufferText{}));
}

TEST(PlainText, APlainTextIsWrittenWholeWithItsTerminatorAndNothingAfterIt) {
  std::mt19937 random(20261224);
  for (std::size_t length = 0; length <= 40; ++length) {
    for (int round = 0; round < 20; ++round) {
      std::u16string text;
      std::string expected;
      for (std::size_t i = 0; i < length; ++i) {
        char c = static_cast<char>(0x20 + random() % 0x5F);
        if (c == '{') c = '}';
        text.push_back(static_cast<char16_t>(c));
        expected.push_back(c);
      }
      const Units units = UnitsOf(text);
      ASSERT_TRUE(IsPlainText(units.Text(length)));
      std::string out(length + 4, '#');
      char* end = PutPlainText(units.Text(length), out.data());
      EXPECT_EQ(out.data() + length + 1, end);
      EXPECT_EQ(expected + '\0' + "###", out) << length;
    }
  }
}

}  // namespace
}  // namespace larkspur
