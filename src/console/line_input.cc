#include "console/line_input.h"

#include <cstring>
#include <string>

#include "console/screen_writer.h"
#include "pc/keyboard.h"

namespace larkspur {

namespace {

constexpr std::uint8_t kPromptAttribute = 0x1F;
constexpr int kExtended = 256;
constexpr int kBackSpace = 8;
constexpr int kEnter = 13;
constexpr int kEscape = 27;

}  // namespace

int LineInput(char* buffer, int size, int flags, const char* prompt, const char* mask) {
  if (size < 1) return -1;
  const auto capacity = static_cast<std::size_t>(size - 1);
  if (flags & kLineInputClear) std::memset(buffer, 0, static_cast<std::size_t>(size));
  // Look no further than the buffer: an unterminated one counts as too long.
  std::size_t length = strnlen(buffer, static_cast<std::size_t>(size));
  if (length > capacity) return -1;

  const bool echo = (flags & kLineInputNoEcho) == 0;
  const bool masked = echo && (flags & kLineInputMasked) != 0;
  // A masked echo without a mask still shows a mark for every character.
  const char maskChar = (mask != nullptr && mask[0] != '\0') ? mask[0] : '*';

  if (prompt != nullptr) {
    // Text held from before is shown the way typing would show it, so a masked or hidden
    // answer never appears in the clear.
    std::string shown;
    if (masked) {
      shown.assign(length, maskChar);
    } else if (echo) {
      shown.assign(buffer, length);
    }
    videoState.attribute = kPromptAttribute;
    AttrPrintf("%s%s", prompt, shown.c_str());
  }

  for (;;) {
    int key = ReadKey();
    if (key == 0) key = kExtended + ReadKey();
    if (key == kBackSpace) {
      if (length == 0) continue;
      buffer[--length] = '\0';
      if (echo) AttrPrintf("\b \b");
    } else if (key == kEnter) {
      AttrPrintf("\n");
      return 0;
    } else if (key == kEscape) {
      AttrPrintf("\n");
      return 1;
    } else if (key >= 32 && key <= 126) {
      if (length >= capacity) continue;
      char c = static_cast<char>(key);
      if ((flags & kLineInputUpperCase) && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      buffer[length++] = c;
      buffer[length] = '\0';
      if (masked) {
        AttrPrintf("%c", maskChar);
      } else if (echo) {
        AttrPrintf("%c", c);
      }
    }
  }
}

}  // namespace larkspur
