#include "base/memory.h"

#include <malloc.h>

#include "base/log.h"

namespace quovix {

constexpr int kLargeBlockBytes = 1 << 20;
constexpr int kArenas = 4;

void set_up_allocator() {
  const struct {
    int parameter;
    int value;
    const char* name;
  } settings[] = {
      // Either threshold also ends the allocator's own adjustment of both.
      {M_MMAP_THRESHOLD, kLargeBlockBytes, "mapping threshold"},
      {M_TRIM_THRESHOLD, kLargeBlockBytes, "trimming threshold"},
      {M_ARENA_MAX, kArenas, "number of arenas"},
  };
  // A setting that does not take only lets the allocator keep more free memory than it needs, and
  // changes no output; the log says why a process grew.
  for (const auto& [parameter, value, name] : settings)
    if (mallopt(parameter, value) != 1)
      log::warn("The allocator refused {} as its {}", value, name);
}

void release_free_memory() { malloc_trim(0); }

}  // namespace quovix
