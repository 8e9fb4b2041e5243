#include "base/memory.h"

#include <malloc.h>

namespace quovix {

constexpr int kLargeBlockBytes = 1 << 20;
constexpr int kArenas = 4;

void set_up_allocator() {
  // Either threshold also ends the allocator's own adjustment of both.
  mallopt(M_MMAP_THRESHOLD, kLargeBlockBytes);
  mallopt(M_TRIM_THRESHOLD, kLargeBlockBytes);
  mallopt(M_ARENA_MAX, kArenas);
}

void release_free_memory() { malloc_trim(0); }

}  // namespace quovix
