#pragma once

#include <optional>
#include <set>
#include <vector>

#include "base/slots.h"
#include "engine/engine.h"
#include "messages/completion_action.h"
#include "pipeline/run_services.h"
#include "request/render_request.h"

namespace quovix {

struct ActiveRequest;

/// How many requests a server works on, and how many more it lets wait.
struct AdmissionLimits {
  std::optional<size_t> max_concurrency;
  size_t queue_limit = 0;
};

/// Takes requests from admission to their ends. Each is a coroutine of its own, so none waits for
/// another. For the event-loop thread; it outlives the calls that are made on it.
class EventLoop {
 public:
  EventLoop(engine::Engine& engine, const RunServices& services, AdmissionLimits limits);

  /// Runs the requests of a command line side by side. Gives the first failure in their order.
  Task<RenderStatus> run_all(std::vector<RenderRequest> requests);

  /// Runs the request of an HTTP or MCP caller. Cancelling it ends the request and leaves no
  /// output.
  Task<CompletionAction> serve(RenderRequest request);

  size_t active_requests() const { return slots_.taken(); }
  size_t queued_requests() const { return slots_.waiting(); }

  /// Has the crawls of a one-shot run end after their present pages and write their archives.
  /// False when there is none left to stop.
  bool request_graceful_crawl_stop();

  /// Ends every request, without its sidecars, and refuses all later ones.
  void shutdown_all();

 private:
  Task<RenderStatus> run_one_shot(ActiveRequest& active);
  Task<CompletionAction> run_served(ActiveRequest& active);
  /// Sets the request up and writes its main output, within its time.
  Task<RenderStatus> produce_output(ActiveRequest& active);
  Task<RenderStatus> set_up_and_render(ActiveRequest& active);
  void report_fetch_progress(const ActiveRequest& active);

  engine::Engine& engine_;
  const RunServices& services_;
  const size_t queue_limit_;
  Slots slots_;
  Slots making_pages_;
  Slots standard_output_{1};
  Event shutdown_;
  std::set<ActiveRequest*> one_shots_;
  size_t expected_requests_ = 0;  ///< Of a one-shot run.
  size_t started_requests_ = 0;   ///< Of those, the ones set up so far.
  /// Waits for a moment of rest, and then gives back to the system what the requests freed.
  Job release_memory_;
};

}  // namespace quovix
