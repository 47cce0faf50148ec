#pragma once

#include <cstdarg>
#include <cstddef>

namespace larkspur {

/// Formats the engine's messages: writes and returns what std::vsnprintf writes and returns.
/// Most messages are names set into fixed text ("%s", "%%", "%s" with the "-" flag or a width),
/// and those are put together without vsnprintf, which the run would otherwise call a few times
/// for every object.
int FormatMessage(char* out, std::size_t size, const char* format, std::va_list args);

}  // namespace larkspur
