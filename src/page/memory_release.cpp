/*
 * Gives memory back in three situations, with the blocking work on the pool so that the event loop
 * stays free.
 */
#include "page/memory_release.h"

#include "base/memory.h"

namespace quovix {
namespace {

constexpr auto kRestBeforeRelease = 1s;

}  // namespace

PageTask<> release_walked_page_memory(QuovixApp& app, UrlMonitor& monitor, Duration timeout) {
  co_await on_pool([&] { monitor.set_aside_ended_requests(); });
  const auto renewed = co_await app.page().renew_network_domain(timeout);
  // Only this step can fail the release; the allocator and the renderer are then left as they are.
  if (!renewed) co_return std::unexpected(renewed.error());
  co_await on_pool(release_free_memory);
  co_await app.purge_renderer_memory(timeout);
  co_return PageResult<>();
}

void release_freed_trees() { release_free_memory(); }

Task<> release_memory_at_rest() {
  // Cancelling during this sleep means that nothing is released.
  co_await sleep_for(kRestBeforeRelease);
  co_await on_pool(release_free_memory);
}

}  // namespace quovix
