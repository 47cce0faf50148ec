/*
 * Checks the conversions between UTF-8 and code page 850. Utf8ToCp850 refuses characters the code
 * page lacks, while Utf8ToEscapedCp850 carries them as {U+XXXX}, which Cp850ToUtf8 turns back.
 * Cp850GlyphsToUtf8 and VisibleUtf8 go one way only, replacing control bytes by glyphs or escapes
 * for display. TextSource decides what becomes of a '{' in the input: directory text has it
 * escaped, typed text keeps it.
 */
#include "pc/code_page.h"

#include <gtest/gtest.h>

#include <string>

namespace larkspur {
namespace {

TEST(CodePage, EveryByteRoundTripsThroughUtf8) {
  // One byte cannot form an escape, so even '{' comes back as itself. The round trip also shows
  // that no two bytes share a character.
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
  // The first three are valid UTF-8 for characters outside the code page, the last two are not
  // valid UTF-8. In "caf..." the start converts, yet none of it may reach out.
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
    // The bytes must be read as unsigned: where char is signed, the bytes of a multibyte character
    // would be negative and count as below 0x20.
    for (unsigned char out : Cp850GlyphsToUtf8(std::string(1, static_cast<char>(byte)))) {
      EXPECT_FALSE(out < 0x20 || out == 0x7F) << byte;
    }
  }
}

TEST(CodePageEscape, CarriesWhatTheCodePageLacksAndControlsBothWays) {
  struct Case {
    const char* utf8;
    const char* cp850;
  };
  // The bytes D0 96 hold the bits of 0x416 and become {U+0416}. A brace in directory text becomes
  // {U+007B}, and the brace decoded from it is not read again as the start of an escape, so a
  // literal "{U+0416}" comes back unchanged.
  const Case kCases[] = {
      {"\xd0\x96\xd0\xbe\xd1\x80\xd0\xb0", "{U+0416}{U+043E}{U+0440}{U+0430}"},  // Cyrillic
      {"\xce\x91\xce\xb8", "{U+0391}{U+03B8}"},                                  // Greek
      {"\xe6\x9d\xb1\xe4\xba\xac*", "{U+6771}{U+4EAC}*"},                        // CJK, wildcard
      {"\xf0\x9f\x98\x80", "{U+1F600}"},
      {"caf\xc3\xa9 \xe2\x82\xac", "caf\x82 {U+20AC}"},
      {"Xyz\b\b\bAdm", "Xyz{U+0008}{U+0008}{U+0008}Adm"},
      {"\xc2\x80\xc2\x9b\xc2\x9f\xc2\xa0", "{U+0080}{U+009B}{U+009F}\xff"},  // C1; no-break space
      {"a{b}", "a{U+007B}b}"},
      {"{U+0416}", "{U+007B}U+0416}"},  // text that looks like an escape is not one
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.cp850);
    std::string cp850;
    ASSERT_TRUE(Utf8ToEscapedCp850(c.utf8, TextSource::Directory, &cp850));
    EXPECT_EQ(c.cp850, cp850);
    EXPECT_EQ(c.utf8, Cp850ToUtf8(cp850));
  }
  // A NUL travels as an escape too, so it never cuts a text short.
  const std::string controls("\0\t\n\r\x1b\x7f", 6);
  // controls was built with its length, 6, because a string made from the pointer alone would end
  // at the leading NUL.
  std::string cp850;
  ASSERT_TRUE(Utf8ToEscapedCp850(controls, TextSource::Directory, &cp850));
  EXPECT_EQ("{U+0000}{U+0009}{U+000A}{U+000D}{U+001B}{U+007F}", cp850);
  EXPECT_EQ(controls, Cp850ToUtf8(cp850));
}

TEST(CodePageEscape, TypedTextKeepsItsBracesSoATypedEscapeCounts) {
  struct Case {
    const char* typed;
    const char* cp850;
    const char* utf8;  // what the client makes of it
  };
  // A typed escape and the typed character give the same code page text, so either spelling names
  // the same thing. Hex digits and the u may be in lower case. The b is written as \x62 because a
  // plain b would be taken into the hex escape before it.
  const Case kCases[] = {
      {"a{U+0416}b", "a{U+0416}b", "a\xd0\x96\x62"},
      {"a\xd0\x96\x62", "a{U+0416}b", "a\xd0\x96\x62"},
      {"{u+04f1}", "{u+04f1}", "\xd3\xb1"},
      {"Team {A}", "Team {A}", "Team {A}"},
      {"\x07", "{U+0007}", "\x07"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.typed);
    std::string cp850;
    ASSERT_TRUE(Utf8ToEscapedCp850(c.typed, TextSource::Typed, &cp850));
    EXPECT_EQ(c.cp850, cp850);
    EXPECT_EQ(c.utf8, Cp850ToUtf8(cp850));
  }
  // Braces that make no escape stand for themselves.
  const char* kNoEscapes[] = {"{U+041}",     "{U+0416", "{U+D800}", "{U+110000}", "{X+0041}",
                              "{U+1234567}", "{U+}",    "{",        "{U+00G1}"};
  // Among the reasons: {U+041} has three digits, D800 is a surrogate, and 110000 lies past the
  // last code point, 10FFFF.
  for (const char* text : kNoEscapes) EXPECT_EQ(text, Cp850ToUtf8(text));
}

TEST(CodePageEscape, RefusesTextThatIsNotUtf8) {
  // Besides stray and cut-off bytes: C0 AF is an overlong form, ED A0 80 encodes a surrogate, and
  // F4 90 80 80 lies past U+10FFFF.
  const char* kRefused[] = {"\xff",         "broken \xc3",      "\xc0\xaf",
                            "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xe2\x82"};
  for (const char* utf8 : kRefused) {
    SCOPED_TRACE(utf8);
    for (TextSource source : {TextSource::Directory, TextSource::Typed}) {
      std::string out = "untouched";
      EXPECT_FALSE(Utf8ToEscapedCp850(utf8, source, &out));
      EXPECT_EQ("untouched", out);
    }
  }
}

TEST(CodePageEscape, MessageTextShowsControlsAndBrokenBytesEscaped) {
  struct Case {
    const char* text;
    const char* shown;
  };
  // Valid characters stay in UTF-8 even if the code page lacks them. A byte that is not valid
  // UTF-8 shows as its own value, so the cut-off E2 82 gives two escapes. A brace in the text is
  // escaped too, which keeps it distinct from the escapes added here.
  const Case kCases[] = {
      {"tree.ldif:3: bad dn \"o=A\x1b[2J\"", "tree.ldif:3: bad dn \"o=A{U+001B}[2J\""},
      {"\xc2\x9b\x33\x31m", "{U+009B}31m"},
      {"bad\xff\xe2\x82.ldif", "bad{0xFF}{0xE2}{0x82}.ldif"},
      {"\xd0\x96\xc3\xa9 {x}\r\n", "\xd0\x96\xc3\xa9 {U+007B}x}{U+000D}{U+000A}"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(c.shown, VisibleUtf8(c.text));
  }
}

}  // namespace
}  // namespace larkspur
