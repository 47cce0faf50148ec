#include "engine/message_format.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace larkspur {
namespace {

struct Formatted {
  int result;
  std::string text;  // the buffer's bytes up to its terminator, or up to size when none
  bool operator==(const Formatted&) const = default;
};

Formatted Collect(const char* out, std::size_t size, int result) {
  const std::size_t end = size == 0 ? 0 : strnlen(out, size);
  return Formatted{result, std::string(out, end)};
}

// Formats into a buffer of size bytes, with FormatMessage or with vsnprintf itself.
Formatted Message(std::size_t size, const char* format, ...) {
  char out[64];
  std::memset(out, '#', sizeof out);
  std::va_list args;
  va_start(args, format);
  const int result = FormatMessage(out, size, format, args);
  va_end(args);
  return Collect(out, size, result);
}

Formatted Vsnprintf(std::size_t size, const char* format, ...) {
  char out[64];
  std::memset(out, '#', sizeof out);
  std::va_list args;
  va_start(args, format);
  const int result = std::vsnprintf(out, size, format, args);
  va_end(args);
  return Collect(out, size, result);
}

TEST(FormatMessage, WritesAndReturnsWhatVsnprintfDoesForEveryFormatAndRoom) {
  // The formats of names set into fixed text, and those left to vsnprintf after a first look.
  const char* const kFormats[] = {
      "",          "plain text\n", "%s",         "%s%s%s",    "<%-35s>  %s  %s\n",
      "%5s|%s|%s", "%-1s%2s%3s",   "100%% %s%%", "%-s.%s.%s", "\n\n     %s: %s.%s\n\n",
      "%.2s%s%s",  "%s%40s%s",     "%s%-63s%s"};
  const char* const kArguments[][3] = {
      {"User000001", "[ R   ]", "Admin.Acme"}, {"", "", ""}, {"exactly-five", "a", "bc"}};
  // Room for none, one byte, a cut text and all of it.
  const std::size_t kSizes[] = {0, 1, 4, 12, 64};
  for (const char* format : kFormats) {
    for (const auto& arguments : kArguments) {
      for (const std::size_t size : kSizes) {
        SCOPED_TRACE(testing::Message() << format << " in " << size);
        EXPECT_EQ(Vsnprintf(size, format, arguments[0], arguments[1], arguments[2]),
                  Message(size, format, arguments[0], arguments[1], arguments[2]));
      }
    }
  }
}

TEST(FormatMessage, TakesNumbersAndStarWidthsAsVsnprintfDoes) {
  EXPECT_EQ(Vsnprintf(64, "%d objects, %x", 5, 255), Message(64, "%d objects, %x", 5, 255));
  EXPECT_EQ(Vsnprintf(64, "%*s|%-*s|", 6, "ab", 4, "c"), Message(64, "%*s|%-*s|", 6, "ab", 4, "c"));
  EXPECT_EQ(Vsnprintf(8, "%s and %d", "abcdef", 12), Message(8, "%s and %d", "abcdef", 12));
}

}  // namespace
}  // namespace larkspur
