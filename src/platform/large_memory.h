#pragma once
// Fresh memory for large arrays. The first touch of every page of a fresh array costs a fault, and for half
// a gigabyte the faults can cost more than reading the data from the page cache; an array about to be filled
// whole gets its pages at once instead, as huge pages where the system has them.

#include <cstddef>

namespace quarvel {

// Advice only: the pages of [data, data + bytes) that lie wholly inside it are made present (writable) and,
// where the system allows, huge. Contents do not change; small ranges are left alone.
void PrepareLargeArray(const void* data, std::size_t bytes);

// The two halves of PrepareLargeArray, for an array that several threads fill, each its own piece: the
// huge-page advice once for the whole array before the threads start (it changes the process's memory map,
// and would wait for every thread touching memory), then each thread populates its piece.
void AdviseHugePages(const void* data, std::size_t bytes);
void PopulateLargeArray(const void* data, std::size_t bytes);

} // namespace quarvel
