/*
 * Formats the DOS clock's date and time into two static buffers, in a layout picked by number.
 * Each call reads the clock afresh and overwrites its own buffer, so a caller must use or copy the
 * text before the next call of the same function. The buffers are separate, so one date and one
 * time can be held together.
 */
#include "console/clock_text.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "pc/dos_clock.h"

namespace larkspur {

namespace {

// Entry 0 is empty so that months 1 to 12 index the table directly.
constexpr std::array<const char*, 13> kMonthNames = {
    "",     "January", "February",  "March",   "April",    "May",     "June",
    "July", "August",  "September", "October", "November", "December"};

// Room for the longest texts (18 and 11 characters) and for any value the clock could give.
char dateText[24];
char timeText[16];

}  // namespace

const char* DateText(std::int16_t kind) {
  const DosDate date = DosGetDate();
  const unsigned month = date.month;
  const unsigned day = date.day;
  // A month past 12 gets an empty name instead of reading beyond the table.
  const char* monthName = month < kMonthNames.size() ? kMonthNames[month] : "";
  char year[8];
  std::snprintf(year, sizeof year, "%u", static_cast<unsigned>(date.year));
  const std::size_t yearLength = std::strlen(year);
  // Keeps the last two digits, so 1994 gives "94"; a year of one or two digits stays whole.
  const char* shortYear = yearLength > 2 ? year + yearLength - 2 : year;
  switch (kind) {
    case 0:
      std::snprintf(dateText, sizeof dateText, "%s %u, %s", monthName, day, year);
      break;
    case 1:
      // The precision cuts the name to three letters, "September" to "Sep".
      std::snprintf(dateText, sizeof dateText, "%u %.3s %s", day, monthName, shortYear);
      break;
    case 2:
      std::snprintf(dateText, sizeof dateText, "%u-%u-%s", month, day, shortYear);
      break;
    case 3:
      std::snprintf(dateText, sizeof dateText, "%u/%u/%s", month, day, shortYear);
      break;
    case 4:
      std::snprintf(dateText, sizeof dateText, "%u/%u/%s", day, month, shortYear);
      break;
    // Takes 5 and every kind outside 0 to 4, negative ones included.
    default:
      std::snprintf(dateText, sizeof dateText, "%02u/%02u/%s", month, day, shortYear);
      break;
  }
  return dateText;
}

const char* TimeText(std::int16_t kind) {
  const DosTime time = DosGetTime();
  const unsigned hour = time.hour;
  const unsigned minute = time.minute;
  const bool afternoon = hour >= 12;
  // Midnight and noon both show as 12: hour 0 gives 12, 12 stays, 13 gives 1.
  const unsigned hour12 = hour == 0 ? 12 : (hour > 12 ? hour - 12 : hour);
  switch (kind) {
    case 0:
      std::snprintf(timeText, sizeof timeText, "%02u:%02u:%02u.%02u", hour, minute,
                    static_cast<unsigned>(time.second), static_cast<unsigned>(time.hundredths));
      break;
    case 1:
      std::snprintf(timeText, sizeof timeText, "%02u:%02u:%02u", hour, minute,
                    static_cast<unsigned>(time.second));
      break;
    case 2:
      std::snprintf(timeText, sizeof timeText, "%u:%02u %cM", hour12, minute, afternoon ? 'P' : 'A');
      break;
    case 3:
      std::snprintf(timeText, sizeof timeText, "%u:%02u%c", hour12, minute, afternoon ? 'p' : 'a');
      break;
    case 4:
      std::snprintf(timeText, sizeof timeText, "%u:%02u", hour12, minute);
      break;
    default:
      std::snprintf(timeText, sizeof timeText, "%02u:%02u", hour, minute);
      break;
  }
  return timeText;
}

}  // namespace larkspur
