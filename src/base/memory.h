#pragma once

namespace quovix {

/// Has each block of a megabyte or more mapped on its own and unmapped when it is freed. Left to
/// itself, the allocator learns from the bodies and trees of one large page to keep tens of
/// megabytes free in each of its arenas for good. Once, at start-up.
void return_large_blocks_at_once();

/// Gives the system the free pages that smaller blocks leave inside the allocator's arenas. Takes
/// a moment for a large heap, so it belongs on the pool.
void release_free_memory();

}  // namespace quovix
