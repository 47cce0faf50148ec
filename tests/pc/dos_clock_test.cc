/*
 * Checks the DOS date and time calls first against a fixed clock and then against the system
 * clock. The chosen clock stays in force until the other is chosen, so the order of the two halves
 * matters.
 */
#include "pc/dos_clock.h"

#include <gtest/gtest.h>

#include <ctime>

namespace larkspur {
namespace {

TEST(DosClock, FixedClockStandsStillUntilTheSystemClockIsBack) {
  UseFixedClock(DosDate{1999, 12, 31}, DosTime{23, 59, 58, 99});
  // The second round shows that reading the clock does not move it on.
  for (int i = 0; i < 2; ++i) {
    DosDate date = DosGetDate();
    DosTime time = DosGetTime();
    EXPECT_EQ(1999, date.year);
    EXPECT_EQ(12, date.month);
    EXPECT_EQ(31, date.day);
    EXPECT_EQ(23, time.hour);
    EXPECT_EQ(59, time.minute);
    EXPECT_EQ(58, time.second);
    EXPECT_EQ(99, time.hundredths);
  }
  UseSystemClock();
  // The local date and hour, read just before or just after.
  auto localNow = [] {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
  };
  // The hour may turn between the calls: before can say 13 while the DOS time already says 14, and
  // then after matches.
  std::tm before = localNow();
  DosDate date = DosGetDate();
  DosTime time = DosGetTime();
  std::tm after = localNow();
  auto matches = [&](const std::tm& local) {
    return date.year == local.tm_year + 1900 && date.month == local.tm_mon + 1 &&
           date.day == local.tm_mday && time.hour == local.tm_hour;
  };
  EXPECT_TRUE(matches(before) || matches(after));
  EXPECT_LT(time.hundredths, 100);
}

}  // namespace
}  // namespace larkspur
