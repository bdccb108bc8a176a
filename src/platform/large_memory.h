#pragma once
// Fresh memory for large arrays. The first touch of every page of a fresh array costs a fault, and for half
// a gigabyte the faults can cost more than reading the data from the page cache; an array about to be filled
// whole gets its pages at once instead, as huge pages where the system has them.

#include <cstddef>

namespace quarvel {

// Advice only: the pages of [data, data + bytes) that lie wholly inside it are made present (writable) and,
// where the system allows, huge. Contents do not change; small ranges are left alone.
void PrepareLargeArray(const void* data, std::size_t bytes);

} // namespace quarvel
