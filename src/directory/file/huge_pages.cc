/*
 * Trims a buffer inward to 2 MiB boundaries and advises only that part, ignoring madvise's result.
 */
#include "directory/file/huge_pages.h"

#include <sys/mman.h>

#include <cstdint>

namespace larkspur {

void AdviseHugePages(void* data, std::size_t size) {
  constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t from = (start + kHuge - 1) & ~(kHuge - 1);
  const std::uintptr_t to = (start + size) & ~(kHuge - 1);
  // A 1 MiB buffer at 2.5 MiB gives from 4 and to 2 MiB; unchecked, the unsigned length would
  // wrap.
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

}  // namespace larkspur
