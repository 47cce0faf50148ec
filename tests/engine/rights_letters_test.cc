/*
 * Checks both directions between rights letters and bit masks. ParseRights turns a list, given or
 * typed at a prompt, into a mask and rewrites a given list in place; FormatRights shows a mask as
 * letters at fixed places in brackets. A letter's bit depends on the kind of rights: R is 8 for an
 * object and 2 for an attribute. Invalid letters and Esc end the process, so those cases run in
 * death tests.
 */
#include "engine/rights_letters.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>

#include "console/console_fixture.h"
#include "engine/run_settings.h"
#include "pc/display_device.h"

namespace larkspur {
namespace {

class ParseRightsTest : public testing::ConsoleTest {};

TEST_F(ParseRightsTest, TurnsTheListIntoAMask) {
  struct Case {
    const char* list;
    int objectRights;
    RightsMask mask;
    const char* rewritten;
  };
  // Bits are combined, not added: "BB" stays 1. "WAS" for an attribute is 4 + 8 + 32 = 0x2C. A
  // leading star takes all the letters and leaves the rest unread, so the X in "*RX" is not
  // refused. Blanks at the ends go, those between letters stay.
  const Case kCases[] = {
      {"*", 1, 0x1F, "BADRS"},
      {"*", 0, 0x2F, "CRWAS"},
      {"*RX", 1, 0x1F, "BADRS"},
      {"RS", 1, 24, "RS"},
      {"RS", 0, 34, "RS"},
      {"rs", 0, 34, "RS"},
      {"B A D", 1, 7, "B A D"},
      {"BB", 1, 1, "BB"},
      {" \tcrw ", 0, 7, "CRW"},
      {"", 0, 0, ""},
      {"  ", 1, 0, ""},
      {"WAS", 0, 0x2C, "WAS"},
      {"BADRS", 1, 0x1F, "BADRS"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.list) + (c.objectRights ? " with -o" : ""));
    Reset();
    // The list needs its full size because ParseRights writes into it: "*" grows to five letters.
    char list[kRightsListSize] = {};
    std::strcpy(list, c.list);
    // The last argument 1 says that a list was given; with 0 ParseRights asks for one.
    EXPECT_EQ(c.mask, ParseRights(list, static_cast<std::int16_t>(c.objectRights), 1));
    EXPECT_STREQ(c.rewritten, list);
    EXPECT_EQ("", display.noted);
    EXPECT_EQ("", display.plain);
  }
}

TEST_F(ParseRightsTest, DebugShowsTheListAndTheMask) {
  runSettings.debug = 1;
  char list[kRightsListSize] = "rw";
  EXPECT_EQ(6u, ParseRights(list, 0, 1));
  EXPECT_EQ("RightsList = <RW>, ACLRights = <6>\n", display.plain);
}

TEST_F(ParseRightsTest, AsksWhenNoListWasGiven) {
  struct Case {
    const char* typed;
    int objectRights;
    RightsMask mask;
    const char* shown;
  };
  const Case kCases[] = {
      {"rw\r", 0, 6, "\nPossible ATTRIBUTE rights are: [CRWAS]\nRights    : rw\n"},
      {"b\r", 1, 1, "\nPossible OBJECT rights are: [BADRS]\nRights    : b\n"},
      {"\r", 0, 0, "\nPossible ATTRIBUTE rights are: [CRWAS]\nRights    : \n"},
      // The prompt takes five characters; the sixth is ignored.
      {"crwasc\r", 0, 0x2F, "\nPossible ATTRIBUTE rights are: [CRWAS]\nRights    : crwas\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.typed);
    Reset();
    Keys(c.typed);
    // The old content must not be read: O is no attribute right and would end the run.
    char list[kRightsListSize] = "OLD";
    EXPECT_EQ(c.mask, ParseRights(list, static_cast<std::int16_t>(c.objectRights), 0));
    EXPECT_EQ(c.shown, display.noted);
  }
}

using ParseRightsDeathTest = ParseRightsTest;

// Esc drops the r already typed and exits with code 0 and no output.
TEST_F(ParseRightsDeathTest, EscAtThePromptEndsQuietly) {
  Keys("r\x1b");
  char list[kRightsListSize] = {};
  EXPECT_EXIT(
      {
        UseDisplay(nullptr);
        dup2(2, 1);
        ParseRights(list, 0, 0);
      },
      ::testing::ExitedWithCode(0), "^$");
}

TEST_F(ParseRightsDeathTest, FirstInvalidCharacterEndsTheRun) {
  struct Case {
    const char* list;
    int objectRights;
    const char* message;
  };
  // Letters are put in upper case before the check, so "bad" is refused as B. A tab between
  // letters is refused, although a space there is accepted.
  const Case kCases[] = {
      {"X", 0, "^Invalid ATTRIBUTE rights specified: \\[X\\]\n$"},
      {"bad", 0, "^Invalid ATTRIBUTE rights specified: \\[B\\]\n$"},
      {"RWX", 0, "^Invalid ATTRIBUTE rights specified: \\[X\\]\n$"},
      {"CB", 1, "^Invalid OBJECT rights specified: \\[C\\]\n$"},
      {"R\tS", 1, "^Invalid OBJECT rights specified: \\[\t\\]\n$"},
      {"R,S", 0, "^Invalid ATTRIBUTE rights specified: \\[,\\]\n$"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.list);
    char list[kRightsListSize] = {};
    std::strcpy(list, c.list);
    EXPECT_EXIT(
        {
          UseDisplay(nullptr);
          dup2(2, 1);
          ParseRights(list, static_cast<std::int16_t>(c.objectRights), 1);
        },
        ::testing::ExitedWithCode(1), c.message);
  }
}

TEST(FormatRights, ShowsTheLettersOfTheAttributesTable) {
  struct Case {
    const char* attribute;
    RightsMask privileges;
    const char* text;
  };
  // The attribute name must match exactly to select its own table: "[entry rights]" and "[Entry
  // Rights] " with a trailing space fall back to the attribute letters. Bits without a letter show
  // nothing, such as 0x10 in that table.
  const Case kCases[] = {
      {"[Entry Rights]", 0x0A, "[ A R ]"},
      {"[Entry Rights]", 0x3F, "[BADRS]"},
      {"[Entry Rights]", 0x20, "[     ]"},
      {"Object Class", 0x3F, "[CRWAS]"},
      {"Object Class", 0x10, "[     ]"},
      {"[SMS Rights]", 0x3F, "[SBRDA]"},
      {"[SMS Rights]", 0x05, "[S R  ]"},
      {"[entry rights]", 0x1F, "[CRWA ]"},
      {"[Entry Rights] ", 0x01, "[C    ]"},
      {"Full Name", 0xFFFFFFC0u, "[     ]"},
      {"", 0x21, "[C   S]"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.attribute);
    char text[10];
    std::memset(text, 'J', sizeof text);
    FormatRights(c.attribute, text, c.privileges);
    EXPECT_STREQ(c.text, text);
    // The text takes seven characters and a terminator, indexes 0 to 7; the filler at 8 shows that
    // nothing is written past them.
    EXPECT_EQ('J', text[8]);
  }
}

}  // namespace
}  // namespace larkspur
