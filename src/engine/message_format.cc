#include "engine/message_format.h"

#include <cstdio>
#include <cstring>

namespace larkspur {
namespace {

// FormatMessage for a format of fixed text, "%%" and "%s" conversions (each with the "-" flag
// and a width at most) whose texts are not null. Returns the length of the text written to out
// (terminated), or -1 when the format holds anything else or the text does not fit in size;
// out is then left in no defined state. One loop over the format, kept whole so that each
// conversion's checks stand beside the copy they guard.
int FormatTexts(char* out, std::size_t size, const char* format, std::va_list args) {
  if (size == 0) return -1;
  // One byte stays for the terminator.
  const std::size_t room = size - 1;
  std::size_t length = 0;
  const char* p = format;
  while (*p != '\0') {
    if (*p != '%') {
      // The fixed text up to the next conversion or the end goes in one copy.
      const char* const next = strchrnul(p, '%');
      const auto count = static_cast<std::size_t>(next - p);
      if (count > room - length) return -1;
      std::memcpy(out + length, p, count);
      length += count;
      p = next;
      continue;
    }
    ++p;
    if (*p == 's') {
      // A plain "%s", the most common conversion, needs no flags or width.
      ++p;
      const char* text = va_arg(args, const char*);
      if (text == nullptr) return -1;
      const std::size_t textLength = std::strlen(text);
      if (textLength > room - length) return -1;
      std::memcpy(out + length, text, textLength);
      length += textLength;
      continue;
    }
    if (*p == '%') {
      if (length == room) return -1;
      out[length++] = '%';
      ++p;
      continue;
    }
    const bool leftAlign = *p == '-';
    if (leftAlign) ++p;
    // The "0" flag is left to vsnprintf.
    if (*p == '0') return -1;
    std::size_t width = 0;
    // A width past the room could never fit anyway.
    while (*p >= '0' && *p <= '9') {
      width = width * 10 + static_cast<std::size_t>(*p - '0');
      if (width > room) return -1;
      ++p;
    }
    if (*p != 's') return -1;
    ++p;
    const char* text = va_arg(args, const char*);
    if (text == nullptr) return -1;
    const std::size_t textLength = std::strlen(text);
    const std::size_t padding = width > textLength ? width - textLength : 0;
    if (textLength + padding > room - length) return -1;
    if (padding != 0 && !leftAlign) {
      std::memset(out + length, ' ', padding);
      length += padding;
    }
    std::memcpy(out + length, text, textLength);
    length += textLength;
    if (padding != 0 && leftAlign) {
      std::memset(out + length, ' ', padding);
      length += padding;
    }
  }
  out[length] = '\0';
  return static_cast<int>(length);
}

}  // namespace

int FormatMessage(char* out, std::size_t size, const char* format, std::va_list args) {
  std::va_list texts;
  va_copy(texts, args);
  const int length = FormatTexts(out, size, format, texts);
  va_end(texts);
  if (length >= 0) return length;
  return std::vsnprintf(out, size, format, args);
}

}  // namespace larkspur
