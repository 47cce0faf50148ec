#pragma once

#include <cstddef>

namespace larkspur {

/// Asks the system to back the whole 2 MiB pieces of a large buffer not yet touched with huge
/// pages, so that filling it takes a page fault per 2 MiB rather than per 4 KiB. Only advice:
/// where the system takes none, the buffer works as before.
void AdviseHugePages(void* data, std::size_t size);

}  // namespace larkspur
