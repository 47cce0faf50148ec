#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace larkspur {

/// A filter expression being built: its tokens, values copied.
struct Filter_Cursor_T {
  struct Token {
    std::uint16_t token = 0;
    std::uint32_t syntax = 0;
    std::string value;            // UTF-8 copy of the value
    void* callerValue = nullptr;  // the caller's value, handed back to its release routine
  };
  std::vector<Token> tokens;
};

}  // namespace larkspur
