/*
 * Runs the chosen mode on the event loop while a separate job waits for signals. Command-line
 * requests go to the loop directly; a server races against the signal job, and whichever ends
 * first gives the status.
 */
#include "app/modes.h"

#include <boost/asio/use_awaitable.hpp>

#include <thread>

#include "base/log.h"
#include "mcp/http_transport.h"
#include "mcp/stdio_transport.h"
#include "server/http_server.h"

namespace quovix {
namespace {

// An interrupt that the loop accepts as a graceful crawl stop leaves the program running, and the
// wait starts again. An interrupt it declines, or a SIGTERM, shuts everything down.
Task<> watch_signals(asio::signal_set& signals, EventLoop& loop) {
  while (co_await signals.async_wait(asio::use_awaitable) == SIGINT &&
         loop.request_graceful_crawl_stop()) {
  }
  loop.shutdown_all();
}

Task<RenderStatus> serve_until_done(std::shared_ptr<ServerState> state) {
  if (state->args.server)
    co_return co_await run_http_server(
        state, state->args.server_enable_mcp ? make_mcp_http_service(state) : nullptr);
  co_await serve_mcp_stdio(state);
  log::info("Shutting down server");
  co_return RenderStatus::Successful;
}

// Takes references, so the job and the state must outlive it; both live in the frame of run_mode.
Task<RenderStatus> wind_down_after(const Job& signal_watcher, ServerState& state) {
  co_await signal_watcher.join();
  co_await drain_http_server(state);
  co_return RenderStatus::Successful;
}

}  // namespace

AdmissionLimits admission_limits(const QuovixArgs& args) {
  AdmissionLimits limits{args.server_max_concurrency, args.server_queue_requests.value_or(0)};
  if (args.server && !limits.max_concurrency) {
    // hardware_concurrency may return 0 when the count is unknown, hence the minimum of 1.
    limits.max_concurrency = std::max(std::thread::hardware_concurrency(), 1U);
    log::info("Server concurrency defaulting to CPU count: {}", *limits.max_concurrency);
  }
  return limits;
}

Task<RenderStatus> run_mode(const QuovixArgs& args, const RunServices& services,
                            std::vector<RenderRequest> requests, EventLoop& loop,
                            asio::signal_set& signals) {
  auto executor = co_await asio::this_coro::executor;
  Job watcher(executor, watch_signals(signals, loop));
  if (!services.serving) co_return co_await loop.run_all(std::move(requests));

  auto state = ServerState::create(executor, loop, args, services.temp_dir);
  if (!state) co_return state.error();
  co_return co_await first_of(serve_until_done(*state), wind_down_after(watcher, **state));
}

}  // namespace quovix
