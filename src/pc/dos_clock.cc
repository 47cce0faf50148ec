/*
 * Answers date and time queries from the system's local clock, or from one fixed moment held in
 * file-level state while the flag is set.
 */
#include "pc/dos_clock.h"

#include <ctime>

namespace larkspur {
namespace {

bool clockFixed = false;
DosDate fixedDate{};
DosTime fixedTime{};

std::tm LocalNow(long* nanoseconds) {
  std::timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::tm local{};
  localtime_r(&now.tv_sec, &local);
  if (nanoseconds != nullptr) *nanoseconds = now.tv_nsec;
  return local;
}

}  // namespace

DosDate DosGetDate() {
  if (clockFixed) return fixedDate;
  std::tm local = LocalNow(nullptr);
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 become 2024 and 1.
  return DosDate{static_cast<std::uint16_t>(local.tm_year + 1900),
                 static_cast<std::uint8_t>(local.tm_mon + 1),
                 static_cast<std::uint8_t>(local.tm_mday)};
}

DosTime DosGetTime() {
  if (clockFixed) return fixedTime;
  long nanoseconds = 0;
  std::tm local = LocalNow(&nanoseconds);
  // A leap second reads as the last second of its minute, as DOS knows none.
  int second = local.tm_sec > 59 ? 59 : local.tm_sec;
  // A hundredth is 10,000,000 ns; the division truncates, so 999,999,999 gives 99, never 100.
  return DosTime{static_cast<std::uint8_t>(local.tm_hour), static_cast<std::uint8_t>(local.tm_min),
                 static_cast<std::uint8_t>(second),
                 static_cast<std::uint8_t>(nanoseconds / 10000000)};
}

void UseFixedClock(const DosDate& date, const DosTime& time) {
  fixedDate = date;
  fixedTime = time;
  clockFixed = true;
}

// The fixed values stay stored but go unread while the flag is off.
void UseSystemClock() { clockFixed = false; }

}  // namespace larkspur
