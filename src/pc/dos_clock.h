#pragma once

#include <cstdint>

namespace larkspur {

/// DOS service 2Ah.
struct DosDate {
  std::uint16_t year;   // four digits
  std::uint8_t month;   // 1 to 12
  std::uint8_t day;     // 1 to 31
};

/// DOS service 2Ch.
struct DosTime {
  std::uint8_t hour;        // 0 to 23
  std::uint8_t minute;
  std::uint8_t second;
  std::uint8_t hundredths;
};

/// Returns today's local date.
DosDate DosGetDate();
/// Returns the local time of day.
DosTime DosGetTime();

/// Makes the clock stand still at the given moment (for tests).
void UseFixedClock(const DosDate& date, const DosTime& time);
/// Puts the real clock back.
void UseSystemClock();

}  // namespace larkspur
