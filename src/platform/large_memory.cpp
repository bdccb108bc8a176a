#include "platform/large_memory.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace quarvel {

namespace {

// Calls madvise on the whole pages inside [data, data + bytes) when the range is worth it.
void AdviseWholePages(const void* data, std::size_t bytes, [[maybe_unused]] int advice) {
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
    madvise(reinterpret_cast<void*>(begin), end - begin, advice);
#else
    (void)data;
    (void)bytes;
#endif
}

} // namespace

void AdviseHugePages(const void* data, std::size_t bytes) {
#if defined(MADV_HUGEPAGE)
    AdviseWholePages(data, bytes, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

void PopulateLargeArray(const void* data, std::size_t bytes) {
#if defined(MADV_POPULATE_WRITE)
    AdviseWholePages(data, bytes, MADV_POPULATE_WRITE); // kernels before 5.14 refuse it: pages come on touch
#else
    (void)data;
    (void)bytes;
#endif
}

void PrepareLargeArray(const void* data, std::size_t bytes) {
    AdviseHugePages(data, bytes);
    PopulateLargeArray(data, bytes);
}

} // namespace quarvel
