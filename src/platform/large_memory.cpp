#include "platform/large_memory.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace quarvel {

void PrepareLargeArray(const void* data, std::size_t bytes) {
#if defined(__linux__)
    // Below a few huge pages the faults cost little and the calls would be most of it.
    constexpr std::size_t kWorthIt = std::size_t{1} << 20;
    if (data == nullptr || bytes < kWorthIt) return;
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pageSize <= 0) return;
    const auto page = static_cast<std::uintptr_t>(pageSize);
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(page - 1);
    if (end <= begin) return;
    void* const first = reinterpret_cast<void*>(begin);
#if defined(MADV_HUGEPAGE)
    madvise(first, end - begin, MADV_HUGEPAGE);
#endif
#if defined(MADV_POPULATE_WRITE)
    madvise(first, end - begin, MADV_POPULATE_WRITE); // kernels before 5.14 refuse it: pages come on touch
#endif
#else
    (void)data;
    (void)bytes;
#endif
}

} // namespace quarvel
