#include "platform/large_pages.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace tabfunc::platform {

void advise_large_pages([[maybe_unused]] void* p, [[maybe_unused]] std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::size_t huge = std::size_t{1} << 21;
  // Below this the few pages saved are not worth the call.
  if (bytes < 4 * huge) return;
  // The whole large pages of the range: from its first boundary of one on.
  const std::size_t skip = (huge - reinterpret_cast<std::uintptr_t>(p) % huge) % huge;
  const std::size_t length = (bytes - skip) / huge * huge;
  // Advice only: where the system has no such pages, or refuses, the memory
  // is the same.
  madvise(static_cast<char*>(p) + skip, length, MADV_HUGEPAGE);
#endif
}

}  // namespace tabfunc::platform
