#include "console/text_utils.h"

#include <cstring>

namespace larkspur {

namespace {

// The six white space characters; bytes 128 to 255 never count, whatever the locale.
bool IsWhite(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

char FoldLetter(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Compares the whole pattern at text; letters A to Z match either case.
bool MatchesAt(const char* pattern, const char* text) {
  for (; *pattern != '\0'; ++pattern, ++text) {
    if (*text == '\0' || FoldLetter(*pattern) != FoldLetter(*text)) return false;
  }
  return true;
}

}  // namespace

std::int16_t IsBlank(const char* text) {
  for (; *text != '\0'; ++text) {
    if (!IsWhite(*text)) return 0;
  }
  return 1;
}

char* TrimLeft(char* text) {
  std::size_t lead = 0;
  while (IsWhite(text[lead])) ++lead;
  if (lead > 0) std::memmove(text, text + lead, std::strlen(text + lead) + 1);
  return text;
}

char* TrimRight(char* text) {
  std::size_t length = std::strlen(text);
  while (length > 0 && IsWhite(text[length - 1])) --length;
  text[length] = '\0';
  return text;
}

char* RightJustify(char* text) {
  const std::size_t length = std::strlen(text);
  std::size_t end = length;
  while (end > 0 && IsWhite(text[end - 1])) --end;
  if (end == 0 || end == length) return text;
  const std::size_t shift = length - end;
  std::memmove(text + shift, text, end);
  std::memset(text, ' ', shift);
  return text;
}

char* PadTo(char* text, std::int16_t n) {
  const std::size_t width = n > 0 ? static_cast<std::size_t>(n) : 0;
  const std::size_t length = std::strlen(text);
  if (width < length) {
    text[width] = '\0';
  } else {
    std::memset(text + length, ' ', width - length);
    text[width] = '\0';
  }
  return text;
}

char* ShiftLeft(char* text, std::int16_t n) {
  const std::size_t length = std::strlen(text);
  if (length == 0 || n <= 0) return text;
  // After length steps the text is all spaces, so more steps change nothing.
  const std::size_t steps = static_cast<std::size_t>(n) < length ? static_cast<std::size_t>(n) : length;
  std::memmove(text, text + steps, length - steps);
  std::memset(text + length - steps, ' ', steps);
  return text;
}

char* FindNoCase(const char* pattern, char* text) {
  if (*pattern == '\0') return *text != '\0' ? text : nullptr;
  std::size_t anchor = 0;
  while (pattern[anchor] != '\0' && IsLetter(pattern[anchor])) ++anchor;
  if (pattern[anchor] != '\0') {
    // A character that is no letter matches only itself, so strchr finds the places worth a
    // look, in order; the match would start anchor characters before it.
    if (strnlen(text, anchor) < anchor) return nullptr;
    for (char* at = text + anchor; (at = std::strchr(at, pattern[anchor])) != nullptr; ++at) {
      if (MatchesAt(pattern, at - anchor)) return at - anchor;
    }
    return nullptr;
  }
  // Most places fail at the first character, so it is tested in either case before the rest.
  const char upper = FoldLetter(*pattern);
  const char lower = static_cast<char>(upper - 'A' + 'a');
  for (; *text != '\0'; ++text) {
    if ((*text == upper || *text == lower) && MatchesAt(pattern + 1, text + 1)) return text;
  }
  return nullptr;
}

char* RemoveAll(const char* pattern, char* text) {
  const std::size_t patternLength = std::strlen(pattern);
  if (patternLength == 0) return nullptr;
  char* found = FindNoCase(pattern, text);
  if (found == nullptr) return nullptr;
  // Each search goes on from the place of the last removal, where the text that followed the
  // removed occurrence now stands; so the occurrences are those of the text as it came, from the
  // left and not overlapping, and the text closes up over all of them in one pass.
  char* write = found;
  char* read = found + patternLength;
  while ((found = FindNoCase(pattern, read)) != nullptr) {
    const auto kept = static_cast<std::size_t>(found - read);
    std::memmove(write, read, kept);
    write += kept;
    read = found + patternLength;
  }
  std::memmove(write, read, std::strlen(read) + 1);
  return text;
}

}  // namespace larkspur
