// Makes memory freed by one benchmark iteration stay with the process for the
// next, as it does in a long primer run once the allocator's adaptive
// thresholds have grown. Otherwise whether an iteration gets fresh pages from
// the system, and pays their page faults (very slow under some hypervisors),
// depends on the heap layout left by earlier work: the same closure of 10^4
// states measured 0.07 ms after one benchmark and 1 ms after another.
#pragma once

#include <malloc.h>

inline void keep_freed_memory() {
  mallopt(M_MMAP_THRESHOLD, 32 << 20);  // the largest the allocator accepts
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
}
