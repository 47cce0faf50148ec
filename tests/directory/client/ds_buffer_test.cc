/*
 * Checks how texts and values are laid out in a buffer, for results and for requests, by writing
 * them and reading them back. One buffer serves many rounds: StartResult or StartRequest begins it
 * anew, the Append calls fill it and the read calls take the content out in the same order. The
 * expected code units come from Utf16Of, a plain conversion of well-formed UTF-8. Two further
 * tests choose sizes that leave an append too little room and expect the buffer to be unchanged.
 */
#include "directory/client/ds_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "directory/client/client_handles.h"

namespace larkspur {
namespace {

// The code units a text is written as, worked out one code point at a time.
std::u16string Utf16Of(const std::string& utf8) {
  std::u16string units;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const std::size_t extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
    // The mask keeps the lead byte's payload: with two bytes to follow it is 0x0F, so E2 82 AC
    // gives 2, then 0x82, then 0x20AC.
    char32_t code = extra == 0 ? lead : lead & (0x3F >> extra);
    for (std::size_t k = 1; k <= extra; ++k) code = (code << 6) | (utf8[i + k] & 0x3F);
    i += extra + 1;
    if (code >= 0x10000) {
      // A code point past 0xFFFF becomes a surrogate pair: 0x1F600 less 0x10000 is 0xF600, whose
      // upper bits 0x3D give D83D and lower ten bits 0x200 give DE00.
      units.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
    } else {
      units.push_back(static_cast<char16_t>(code));
    }
  }
  return units;
}

TEST(BufferWriter, TextsOfEveryLengthAreWrittenAsTheirCodeUnitsTerminatedAndPadded) {
  const char* const kOthers[] = {"\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80"};
  // The seed is fixed, so a failing text comes up again on the next run.
  std::mt19937 random(7);
  Buf_T* buf = NewBuffer(4096);
  ASSERT_NE(nullptr, buf);
  for (std::size_t length = 0; length <= 70; ++length) {
    // All ASCII, and with a character of two, three or four bytes at every place.
    for (std::size_t place = 0; place <= length; ++place) {
      std::string text;
      for (std::size_t i = 0; i < length; ++i) text.push_back(static_cast<char>(' ' + random() % 95));
      // The last round, with place equal to length, inserts nothing and is the pure ASCII one; the
      // others take turns through the three characters.
      if (place < length) text.insert(place, kOthers[place % 3]);
      SCOPED_TRACE(text);
      // What the buffer held before is all set, so that a byte left unwritten shows.
      StartResult(buf, DSV_READ);
      ASSERT_TRUE(AppendAttribute(buf, "ACL", SYN_OBJECT_ACL));
      ASSERT_TRUE(AppendAclValue(buf, 1, std::string(1000, 'x'), std::string(1000, 'y')));
      StartResult(buf, DSV_READ);
      ASSERT_TRUE(AppendAttribute(buf, "ACL", SYN_OBJECT_ACL));
      ASSERT_TRUE(AppendAclValue(buf, 5, text, "s" + text));
      std::uint32_t count = 0;
      std::uint32_t syntax = 0;
      BufferText name;
      ASSERT_EQ(SUCCESSFUL, ReadNextAttribute(buf, &name, &count, &syntax));
      std::uint32_t privileges = 0;
      BufferText attr;
      BufferText subject;
      std::uint32_t size = 0;
      // Peeking leaves the read position alone, so ReadNextAclValue below still gets this same
      // value.
      ASSERT_EQ(SUCCESSFUL, PeekAclValueTexts(*buf, &privileges, &attr, &subject, &size));
      const std::u16string units = Utf16Of(text);
      ASSERT_EQ(units.size(), attr.count);
      std::u16string written(attr.count, u'\0');
      std::memcpy(written.data(), attr.units, attr.count * 2);
      EXPECT_EQ(units, written);
      // The terminator, then zeros up to the next four-byte boundary, where the subject starts.
      const std::size_t padded = (attr.count * 2 + 2 + 3) & ~std::size_t{3};
      for (std::size_t i = attr.count * 2; i < padded; ++i) EXPECT_EQ(0, attr.units[i]) << i;
      EXPECT_EQ(attr.units + padded + 4, subject.units);
      ASSERT_EQ(units.size() + 1, subject.count);
      AclRecord value;
      ASSERT_EQ(SUCCESSFUL, ReadNextAclValue(buf, true, &value));
      EXPECT_EQ(text, value.protectedAttrName);
      EXPECT_EQ("s" + text, value.subjectName);
    }
  }
  DeleteBuffer(buf);
}

TEST(BufferWriter, ATextThatDoesNotFitLeavesTheBufferAsItWas) {
  for (const std::string& text : {std::string(40, 'a'), std::string(20, 'a') + "\xc3\xa9"}) {
    SCOPED_TRACE(text);
    // The last term counts UTF-8 bytes: 80 for the forty letters, just their units without a
    // terminator, and 44 for the second text, which its 21 units and terminator fill. The empty
    // subject needs room as well.
    Buf_T* buf = NewBuffer(12 + 12 + 8 + 4 + 2 * text.size());
    ASSERT_NE(nullptr, buf);
    StartResult(buf, DSV_READ);
    ASSERT_TRUE(AppendAttribute(buf, "ACL", SYN_OBJECT_ACL));
    const std::size_t length = buf->length;
    EXPECT_FALSE(AppendAclValue(buf, 1, text, ""));
    EXPECT_EQ(length, buf->length);
    DeleteBuffer(buf);
  }
}

TEST(RequestWriter, ItemsOfEveryTextLengthReadBackAsTheyWerePut) {
  Buf_T* buf = NewBuffer(4096);
  ASSERT_NE(nullptr, buf);
  for (std::size_t length = 0; length <= 40; ++length) {
    for (const char* other : {"", "\xc3\xa9", "\xf0\x9f\x98\x80"}) {
      const std::string text = std::string(length, 'a') + other;
      const std::string subject = other + std::string(length / 2, 'S');
      SCOPED_TRACE(text);
      // What the buffer held before is all set, so that a byte left unwritten shows.
      StartRequest(buf, DSV_MODIFY_ENTRY);
      ASSERT_TRUE(AppendRequestItem(buf, RequestItem::Kind::Value, 9, 9, true,
                                    std::string(1000, 'x'), std::string(1000, 'y')));
      StartRequest(buf, DSV_MODIFY_ENTRY);
      // hasText is kept apart from the text itself: this item is put with false and still has its
      // text read back.
      ASSERT_TRUE(AppendRequestItem(buf, RequestItem::Kind::Change, 2, 0, false, text, {}));
      ASSERT_TRUE(AppendRequestItem(buf, RequestItem::Kind::Value, 19, 7, true, text, subject));
      std::vector<RequestItem> items;
      ASSERT_TRUE(ReadRequestItems(*buf, &items));
      ASSERT_EQ(2u, items.size());
      EXPECT_EQ(RequestItem::Kind::Change, items[0].kind);
      EXPECT_EQ(2u, items[0].first);
      EXPECT_EQ(0u, items[0].second);
      EXPECT_FALSE(items[0].hasText);
      EXPECT_EQ(text, items[0].text);
      EXPECT_EQ("", items[0].subject);
      EXPECT_EQ(RequestItem::Kind::Value, items[1].kind);
      EXPECT_EQ(19u, items[1].first);
      EXPECT_EQ(7u, items[1].second);
      EXPECT_TRUE(items[1].hasText);
      EXPECT_EQ(text, items[1].text);
      EXPECT_EQ(subject, items[1].subject);
    }
  }
  DeleteBuffer(buf);
}

TEST(RequestWriter, AnItemThatDoesNotFitLeavesTheRequestAsItWas) {
  Buf_T* buf = NewBuffer(DEFAULT_MESSAGE_LEN);
  ASSERT_NE(nullptr, buf);
  for (const std::string& text : {std::string(40, 'a'), std::string(20, 'a') + "\xc3\xa9"}) {
    SCOPED_TRACE(text);
    // A first item leaves room for the numbers and both texts' units, not their terminators:
    // an item of a text of 2k - 1 units and no subject takes 28 + 4k bytes.
    const std::size_t units = text.back() == 'a' ? text.size() : text.size() - 1;
    // Sixteen bytes of numbers and, for both texts, a length of four and the units: 184 bytes for
    // 40 units, 108 for 21.
    const std::size_t room = 16 + 2 * (4 + 2 * units);
    // The 12 is what a request just started already holds; the division must leave no remainder
    // for the length check below to hold.
    const std::size_t k = (DEFAULT_MESSAGE_LEN - 12 - room - 28) / 4;
    StartRequest(buf, DSV_MODIFY_ENTRY);
    ASSERT_TRUE(AppendRequestItem(buf, RequestItem::Kind::Change, 2, 0, false,
                                  std::string(2 * k - 1, 'f'), {}));
    ASSERT_EQ(DEFAULT_MESSAGE_LEN - room, buf->length);
    EXPECT_FALSE(AppendRequestItem(buf, RequestItem::Kind::Value, 19, 1, false, text, text));
    EXPECT_EQ(DEFAULT_MESSAGE_LEN - room, buf->length);
    EXPECT_EQ(1u, RequestItemCount(*buf));
    std::vector<RequestItem> items;
    EXPECT_TRUE(ReadRequestItems(*buf, &items));
    EXPECT_EQ(1u, items.size());
    // With the terminators' room it fits.
    StartRequest(buf, DSV_MODIFY_ENTRY);
    // Four letters fewer free 8 bytes. The two padded terminators need exactly those 8 with 40
    // units (192 against 184) and 4 with 21 units (112 against 108).
    ASSERT_TRUE(AppendRequestItem(buf, RequestItem::Kind::Change, 2, 0, false,
                                  std::string(2 * k - 5, 'f'), {}));
    EXPECT_TRUE(AppendRequestItem(buf, RequestItem::Kind::Value, 19, 1, false, text, text));
  }
  DeleteBuffer(buf);
}

}  // namespace
}  // namespace larkspur
