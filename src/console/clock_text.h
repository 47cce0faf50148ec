#pragma once

#include <cstdint>

namespace larkspur {

/// Returns today's date in layout kind 0 to 5 (static text, overwritten by the next call).
const char* DateText(std::int16_t kind);
/// Returns the time of day in layout kind 0 to 5 (static text, overwritten by the next call).
const char* TimeText(std::int16_t kind);

}  // namespace larkspur
