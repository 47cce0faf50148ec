#pragma once

namespace larkspur {

/// Flags of LineInput.
inline constexpr int kLineInputClear = 1;      // empty the whole buffer first
inline constexpr int kLineInputNoEcho = 2;     // store keys, show nothing
inline constexpr int kLineInputMasked = 4;     // show the mask's first character
inline constexpr int kLineInputUpperCase = 8;  // store a to z as A to Z

/// Reads one edited line after the prompt into buffer (size bytes with the NUL).
/// Returns 0 on Enter, 1 on ESC, -1 when buffer already held more than size - 1 characters.
int LineInput(char* buffer, int size, int flags, const char* prompt, const char* mask);

}  // namespace larkspur
