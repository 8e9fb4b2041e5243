/*
 * Runs requests from start to end, either all those of a command line or one at a time for a
 * server's callers. Both ways share the same core, which races set-up and rendering against the
 * request's time-out, and both finalize the request whether or not it succeeded. Command-line
 * requests are then delivered to standard output, while served ones pass through a bounded queue
 * and return a file that the caller owns. A shutdown event ends whatever is still running in
 * either mode.
 */
#include "pipeline/event_loop.h"

#include <algorithm>
#include <system_error>
#include <thread>

#include "base/log.h"
#include "base/number.h"
#include "base/utility.h"
#include "cli/escaping.h"
#include "page/memory_release.h"
#include "pipeline/admission.h"
#include "pipeline/delivery.h"
#include "pipeline/finalization.h"
#include "pipeline/render_ready.h"

namespace quovix {
namespace {

/// Beside the run's outcome, which names no page. A password in the address stays hidden, as in
/// a reproduced command line.
void report_failure(std::string_view url, const RenderStatus& status) {
  fmt::print(stderr, "{}: {}\n", filter_secret(Secret::UserInfo, url), with_cause(status));
}

// Makes an event into a contestant for a race: the value is what the race yields if the event
// comes first.
template <class T>
Task<T> after(Task<> moment, T value) {
  co_await std::move(moment);
  co_return value;
}

/// A page's workers count towards the same limit as our threads. A request that gets no thread
/// must not take the others with it.
Task<RenderStatus> unless_out_of_threads(Task<RenderStatus> render) {
  try {
    // The wait has to be inside the block: an exception from the render surfaces here, not where
    // the task was created.
    co_return co_await std::move(render);
  } catch (const std::system_error& error) {
    log::error("Could not start a thread: {}", error.what());
    co_return RenderStatus::Unknown;
  }
}

}  // namespace

// Without a concurrency limit the slots are practically endless. The processor count may be
// reported as 0, so at least one page can be made at a time.
EventLoop::EventLoop(engine::Engine& engine, const RunServices& services, AdmissionLimits limits)
    : engine_(engine),
      services_(services),
      queue_limit_(limits.queue_limit),
      slots_(limits.max_concurrency.value_or(std::numeric_limits<size_t>::max())),
      making_pages_(std::max(std::thread::hardware_concurrency(), 1U)) {}

Task<RenderStatus> EventLoop::run_all(std::vector<RenderRequest> requests) {
  expected_requests_ = requests.size();
  // Each request writes to its own index, so the results keep the command line's order however the
  // requests finish.
  std::vector<RenderStatus> statuses(requests.size());
  std::vector<std::string> urls;
  // The URLs are copied now because the requests are moved away below, and the failure report
  // still needs them.
  for (const auto& request : requests) urls.push_back(request.url);
  auto run = [&](size_t index) -> Task<> {
    ActiveRequest active(std::move(requests[index]), services_);
    // The loop keeps plain pointers to requests that live in their own coroutines, so each is
    // taken out on every way of leaving.
    one_shots_.insert(&active);
    ScopeExit leave([&] { one_shots_.erase(&active); });
    statuses[index] = co_await first_of(
        run_one_shot(active),
        after<RenderStatus>(shutdown_.happened(), RenderStatus::ShutdownRequested));
  };
  auto executor = co_await asio::this_coro::executor;
  std::vector<Job> jobs;
  // All requests start before the first is waited for. The joins also keep the lambda and the
  // locals it refers to alive until the last one ends.
  for (size_t index = 0; index < requests.size(); ++index) jobs.emplace_back(executor, run(index));
  for (const auto& job : jobs) co_await job.join();

  // The run ends with one failure of many, so each is named here with its page.
  if (statuses.size() > 1) {
    for (size_t index = 0; index < statuses.size(); ++index)
      if (statuses[index].is_failure()) report_failure(urls[index], statuses[index]);
  }
  // The first failure by position is returned, not the first in time: with success, a time-out and
  // a DNS failure, it is the time-out.
  auto failed = std::ranges::find_if(statuses, &RenderStatus::is_failure);
  co_return failed == statuses.end() ? RenderStatus() : *failed;
}

Task<RenderStatus> EventLoop::run_one_shot(ActiveRequest& active) {
  auto status = co_await produce_output(active);
  Result<> delivered;
  if (!status.is_failure()) delivered = co_await deliver_output(active, standard_output_);
  // For standard output the file was just a stopover. It is removed after the delivery, and also
  // when the render or the delivery failed.
  if (active.request.output_to_stdout)
    co_await on_pool([&] { remove_quietly(active.request.output_path); });

  auto finalized = co_await finalize_request(active);
  // The earliest failure wins: first the render, then the finalizing, then the delivery. A later
  // step never hides the error of an earlier one.
  if (!status.is_failure()) status = finalized;
  if (!status.is_failure() && !delivered)
    status = {RenderStatus::OutputStreamFailed, delivered.error()};
  log::trace("Request {} completed with {}", active.request.request_id, status);
  co_return status;
}

Task<CompletionAction> EventLoop::serve(RenderRequest request) {
  // With 4 slots and a queue of 2, a caller who finds 6 present is turned away, and one who finds
  // 5 is logged as 2/2 queued. The addition saturates because the slot limit can be the largest
  // number there is.
  size_t present = slots_.taken() + slots_.waiting();
  if (present >= saturating_add(slots_.limit(), queue_limit_)) {
    log::error("Max concurrency exceeded");
    co_return CapacityExceeded{};
  }
  if (present >= slots_.limit())
    log::info("Queuing request {} ({}/{} queued)", request.request_id, present - slots_.limit() + 1,
              queue_limit_);

  ActiveRequest active(std::move(request), services_);
  const auto executor = co_await asio::this_coro::executor;
  // A new request calls off a pending release of memory, which is meant for a loop at rest.
  release_memory_.cancel();
  auto slot = co_await slots_.acquire(active.timeout.deadline());
  // A shutdown also wakes the queue without a slot, so it is tested first; otherwise it would be
  // reported as a time-out in the queue.
  if (shutdown_.is_set()) co_return CapacityExceeded{};
  if (!slot) co_return QueueTimeout{};
  ScopeExit rest([&] {
    // The slot is given back before the count, or this request would still count itself and the
    // loop would never seem at rest.
    slot.reset();
    if (slots_.taken() == 0 && slots_.waiting() == 0)
      release_memory_ = Job(executor, release_memory_at_rest());
  });

  // A download names its file only once it has it.
  ScopeExit discard([&] { remove_quietly(active.request.output_path); });
  // Scope guards run in reverse, so the output file is discarded before the slot is freed for the
  // next request.
  auto completion = co_await first_of(
      run_served(active),
      after<CompletionAction>(shutdown_.happened(), RenderFailed{RenderStatus::Timeout}));
  // The completed file now belongs to the caller. Clearing the path keeps the guard above from
  // deleting it.
  if (std::holds_alternative<CompletedFile>(completion)) active.request.output_path.clear();
  co_return completion;
}

Task<CompletionAction> EventLoop::run_served(ActiveRequest& active) {
  const auto& request = active.request;
  auto status = co_await produce_output(active);
  // A sidecar that fails is logged and missing from the list; the caller still gets the output.
  co_await finalize_request(active);
  log::trace("Request {} completed with {}", request.request_id, status);
  if (status.is_failure()) co_return RenderFailed{status};
  auto assets = co_await on_pool([&] { return additional_asset_handback(request); });
  co_return CompletedFile{request.output_type, TempPath(request.output_path), std::move(assets)};
}

Task<RenderStatus> EventLoop::produce_output(ActiveRequest& active) {
  // The time-out covers set-up as well as rendering. Whichever ends first gives the status.
  auto status =
      co_await first_of(unless_out_of_threads(set_up_and_render(active)),
                        after<RenderStatus>(active.timeout.expired(), RenderStatus::Timeout));
  if (status.kind == RenderStatus::Timeout && !active.dom_ready.is_set())
    log::warn(
        "Request {} timed out before any paint event was received (browser may have failed to load "
        "or render)",
        active.request.request_id);
  if (!active.navigation_video_status) co_return status;

  // A navigation that failed on film overrides even a successful render, so its video is deleted
  // while other kinds of output are left in place.
  if (active.request.is_video_like() && !status.is_failure()) {
    co_await on_pool([&] { remove_quietly(active.request.output_path); });
    log::info("Deleted navigation video file {}", active.request.output_path);
  }
  co_return *active.navigation_video_status;
}

Task<RenderStatus> EventLoop::set_up_and_render(ActiveRequest& active) {
  auto set_up = co_await set_up_request(active, {engine_, making_pages_});
  if (!set_up) co_return set_up.error();
  report_fetch_progress(active);
  co_return co_await load_and_render(active);
}

// Set-ups end in any order, and the count goes up in the order they end: the URL beside it says
// which it was.
void EventLoop::report_fetch_progress(const ActiveRequest& active) {
  if (expected_requests_ < 2 || active.request.navigate || active.crawl) return;
  // The counter goes up as the text is made, so the first of three set-ups to end shows as (1/3).
  // Navigations and crawls are left out by the test above.
  services_.set_status(fmt::format("Fetching ({}/{}) {}", ++started_requests_, expected_requests_,
                                   active.request.url));
}

bool EventLoop::request_graceful_crawl_stop() {
  // A crawl that was already told to stop does not count, so a second interrupt finds nothing to
  // stop and gets false.
  auto is_walking = [](auto* active) { return active->crawl && !active->crawl_stop.is_set(); };
  if (std::ranges::none_of(one_shots_, is_walking)) return false;
  log::info("SIGINT received; stopping crawl and writing captured pages");
  // The stop reaches every command-line request, also those whose crawl is not prepared yet.
  for (auto* active : one_shots_) active->crawl_stop.set();
  return true;
}

void EventLoop::shutdown_all() {
  // The event is set before the slots close, so a caller woken from the queue sees the shutdown.
  shutdown_.set();
  slots_.close();
}

}  // namespace quovix
