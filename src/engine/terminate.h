#pragma once

#include <cstdint>

namespace larkspur {

/// Closes every stream, parks the cursor, releases the Unicode tables and the
/// directory context, restores the terminal and ends the process with exitCode, or with 128
/// plus the number of the stop signal that stopped the run.
[[noreturn]] void Terminate(std::int16_t exitCode);

}  // namespace larkspur
