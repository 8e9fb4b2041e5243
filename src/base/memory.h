#pragma once

namespace quovix {

/// Keeps what the allocator holds close to what is in use. Left to itself, it learns from the
/// bodies and trees of one large page to keep tens of megabytes free in each of its arenas for
/// good, and makes an arena for nearly every thread that a long crawl starts. So each block of a
/// megabyte or more is mapped on its own and unmapped when it is freed, and the threads share a
/// few arenas. Once, at start-up, before any thread.
void set_up_allocator();

/// Gives the system the free pages that smaller blocks leave inside the allocator's arenas. Takes
/// a moment for a large heap, so it belongs on the pool.
void release_free_memory();

}  // namespace quovix
