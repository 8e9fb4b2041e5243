#include "app/modes.h"

#include <boost/asio/use_awaitable.hpp>

#include <thread>

#include "base/log.h"

namespace quovix {
namespace {

Task<> watch_signals(asio::signal_set& signals, EventLoop& loop) {
  co_await signals.async_wait(asio::use_awaitable);
  loop.shutdown_all();
}

}  // namespace

AdmissionLimits admission_limits(const QuovixArgs& args) {
  AdmissionLimits limits{args.server_max_concurrency, args.server_queue_requests.value_or(0)};
  if (args.server && !limits.max_concurrency) {
    limits.max_concurrency = std::max(std::thread::hardware_concurrency(), 1U);
    log::info("Server concurrency defaulting to CPU count: {}", *limits.max_concurrency);
  }
  return limits;
}

Task<RenderStatus> run_mode(const QuovixArgs&, const RunServices& services,
                            std::vector<RenderRequest> requests, EventLoop& loop,
                            asio::signal_set& signals) {
  Job watcher(co_await asio::this_coro::executor, watch_signals(signals, loop));
  if (!services.serving) co_return co_await loop.run_all(std::move(requests));
  log::error("The servers are not built yet");
  co_return RenderStatus::Unknown;
}

}  // namespace quovix
