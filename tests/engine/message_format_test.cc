/*
 * Checks FormatTexts against std::snprintf and against its own limits. Formats built from plain
 * text, %% and %s with an optional minus and width must give the text snprintf gives; the other
 * formats tried, and texts that do not fit, must give a negative length. Texts makes the call and
 * turns that refusal into "-1", so both outcomes compare as strings.
 */
#include "engine/message_format.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace larkspur {
namespace {

// Formats with FormatTexts into a buffer of size bytes; "-1" when it leaves the format alone.
std::string Texts(std::size_t size, const char* format, ...) {
  char out[64];
  // The filler keeps a zero byte that happens to be in out from passing for the terminator checked
  // below.
  std::memset(out, '#', sizeof out);
  std::va_list args;
  va_start(args, format);
  const int length = FormatTexts(out, size, format, args);
  va_end(args);
  if (length < 0) return "-1";
  EXPECT_EQ('\0', out[length]);
  return std::string(out, static_cast<std::size_t>(length));
}

std::string Printf(const char* format, const char* a, const char* b, const char* c) {
  char out[64];
  // snprintf ignores arguments the format does not use, so one call with three texts serves
  // formats with none to three %s.
  std::snprintf(out, sizeof out, format, a, b, c);
  return out;
}

TEST(FormatTexts, WritesWhatVsnprintfWrites) {
  const char* const kFormats[] = {
      "",        "plain text\n", "%s",         "%s%s%s",    "<%-35s>  %s  %s\n",
      "%5s|%s|%s", "%-1s%2s%3s", "100%% %s%%", "%-s.%s.%s", "\n\n     %s: %s.%s\n\n",
  };
  const char* const kArguments[][3] = {
      {"User000001", "[ R   ]", "Admin.Acme"}, {"", "", ""}, {"exactly-five", "a", "bc"}};
  for (const char* format : kFormats) {
    for (const auto& arguments : kArguments) {
      SCOPED_TRACE(format);
      EXPECT_EQ(Printf(format, arguments[0], arguments[1], arguments[2]),
                Texts(64, format, arguments[0], arguments[1], arguments[2]));
    }
  }
}

TEST(FormatTexts, LeavesOtherFormatsAndLongTextsToVsnprintf) {
  struct Case {
    const char* name;
    std::string result;
  };
  // The size counts the terminator: "abcd" needs five bytes and gets four. The calls run while the
  // table is built, before the trace naming the case is set.
  const Case kCases[] = {
      {"number", Texts(64, "%d", 5)},
      {"precision", Texts(64, "%.2s", "abc")},
      {"zero flag", Texts(64, "%05s", "abc")},
      {"plus flag", Texts(64, "%+s", "abc")},
      {"star width", Texts(64, "%*s", 3, "abc")},
      {"lone final percent", Texts(64, "ab%")},
      {"null text", Texts(64, "%s", static_cast<const char*>(nullptr))},
      {"literal one past the room", Texts(4, "abcd")},
      {"text one past the room", Texts(4, "a%s", "bcd")},
      {"padding one past the room", Texts(4, "%4s", "a")},
      {"huge width", Texts(64, "%99999999999999999999s", "a")},
      {"percent past the room", Texts(3, "ab%%")},
      {"no room at all", Texts(0, "")},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ("-1", c.result);
  }
  // The largest texts that fit: three characters and the terminator fill the four bytes exactly.
  EXPECT_EQ("abc", Texts(4, "a%s", "bc"));
  EXPECT_EQ("   a", Texts(5, "%4s", "a"));
  EXPECT_EQ("", Texts(1, ""));
}

}  // namespace
}  // namespace larkspur
