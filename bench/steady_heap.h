// One memory regime for every benchmark of a process: the heap a long primer
// run has, warm. Memory freed by one iteration stays with the process for the
// next, as it does once the allocator's adaptive thresholds have grown; and the
// heap is touched in full before the first benchmark, so that no iteration pays
// for the first touch of its pages (page faults, very slow under some
// hypervisors). Otherwise whether an array comes from pages the process already
// has or from fresh ones depends on what the process allocated before: the same
// closure of 10^4 states measured 0.07 ms after one benchmark and 1 ms after
// another, and the floor of 10^6 states 10.8 ms in one run and 26.6 ms in the
// next.
#pragma once

#include <malloc.h>
#include <sys/resource.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

/// Keeps freed memory in the process: large blocks come from the heap rather
/// than from mappings of their own, and the heap is never given back.
inline void keep_freed_memory() {
  mallopt(M_MMAP_THRESHOLD, 32 << 20);  // the largest the allocator accepts
  mallopt(M_TRIM_THRESHOLD, INT_MAX);
}

/// Touches every page of a heap of the given size and frees it again: later
/// allocations, up to that size in all, find their pages present. Blocks stay
/// below the mapping threshold, so they come from the heap and stay in it.
inline void warm_heap(std::size_t bytes) {
  constexpr std::size_t kBlock = 16 << 20;
  constexpr std::size_t kPage = 4096;
  std::vector<void*> blocks;
  for (std::size_t done = 0; done < bytes; done += kBlock) {
    auto* block = static_cast<volatile unsigned char*>(std::malloc(kBlock));
    if (block == nullptr) break;
    for (std::size_t at = 0; at < kBlock; at += kPage) block[at] = 1;
    blocks.push_back(const_cast<unsigned char*>(block));
  }
  for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) std::free(*it);
}

/// Minor page faults of the process so far (first touches of a page).
inline int64_t page_faults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}
