/*
 * Pins the exact texts of DateText and TimeText for each layout number, with the clock fixed at a
 * chosen moment. Two tests walk tables of moment, layout and expected text; the third checks that
 * a date survives a later call for the time.
 */
#include "console/clock_text.h"

#include <gtest/gtest.h>

#include <string>

#include "pc/dos_clock.h"

namespace larkspur {
namespace {

class ClockText : public ::testing::Test {
 protected:
  // The fixed clock outlives a test body, so it is undone here, which also happens when an
  // assertion fails.
  void TearDown() override { UseSystemClock(); }
  static void At(DosDate date, DosTime time) { UseFixedClock(date, time); }
};

TEST_F(ClockText, DateInEveryLayout) {
  struct Case { DosDate date; int kind; const char* text; };
  // Layout numbers outside 0 to 5 fall back to layout 5: both -1 and 9 give the month/day/year
  // form with leading zeros.
  const Case kCases[] = {
      {{2000, 3, 1}, 0, "March 1, 2000"},   {{2000, 3, 1}, 1, "1 Mar 00"},
      {{2000, 3, 1}, 2, "3-1-00"},          {{2000, 3, 1}, 3, "3/1/00"},
      {{2000, 3, 1}, 4, "1/3/00"},          {{2000, 3, 1}, 5, "03/01/00"},
      {{2000, 3, 1}, -1, "03/01/00"},       {{1998, 11, 9}, 0, "November 9, 1998"},
      {{1998, 11, 9}, 1, "9 Nov 98"},       {{2026, 9, 30}, 0, "September 30, 2026"},
      {{2026, 12, 31}, 1, "31 Dec 26"},     {{2026, 1, 5}, 9, "01/05/26"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.text));
    At(c.date, {0, 0, 0, 0});
    EXPECT_STREQ(c.text, DateText(static_cast<std::int16_t>(c.kind)));
  }
}

TEST_F(ClockText, TimeInEveryLayout) {
  struct Case { DosTime time; int kind; const char* text; };
  // The 12-hour layouts 2 to 4 show hour 0 as 12, so 0:30 reads "12:30 AM" and noon "12:00 PM";
  // layout 7 gives the same form as 5.
  const Case kCases[] = {
      {{14, 5, 9, 33}, 0, "14:05:09.33"}, {{14, 5, 9, 33}, 1, "14:05:09"},
      {{14, 5, 9, 33}, 2, "2:05 PM"},     {{14, 5, 9, 33}, 3, "2:05p"},
      {{14, 5, 9, 33}, 4, "2:05"},        {{14, 5, 9, 33}, 5, "14:05"},
      {{0, 30, 0, 0}, 0, "00:30:00.00"},  {{0, 30, 0, 0}, 1, "00:30:00"},
      {{0, 30, 0, 0}, 2, "12:30 AM"},     {{0, 30, 0, 0}, 3, "12:30a"},
      {{0, 30, 0, 0}, 4, "12:30"},        {{0, 30, 0, 0}, 7, "00:30"},
      {{12, 0, 0, 0}, 2, "12:00 PM"},     {{0, 0, 0, 0}, 2, "12:00 AM"},
      {{23, 59, 59, 99}, 3, "11:59p"},    {{11, 59, 0, 0}, 2, "11:59 AM"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.text));
    At({2000, 1, 1}, c.time);
    EXPECT_STREQ(c.text, TimeText(static_cast<std::int16_t>(c.kind)));
  }
}

TEST_F(ClockText, DateAndTimeKeepSeparateTexts) {
  At({1998, 11, 9}, {14, 5, 9, 33});
  // Both pointers are taken before either is compared, so a buffer shared by the two functions
  // would show the time in place of the date.
  const char* date = DateText(0);
  const char* time = TimeText(1);
  EXPECT_STREQ("November 9, 1998", date);
  EXPECT_STREQ("14:05:09", time);
}

}  // namespace
}  // namespace larkspur
