#include "base/memory.h"

#include <malloc.h>

namespace quovix {

constexpr int kLargeBlockBytes = 1 << 20;

void return_large_blocks_at_once() {
  // Either setting also ends the allocator's own adjustment of both.
  mallopt(M_MMAP_THRESHOLD, kLargeBlockBytes);
  mallopt(M_TRIM_THRESHOLD, kLargeBlockBytes);
}

void release_free_memory() { malloc_trim(0); }

}  // namespace quovix
