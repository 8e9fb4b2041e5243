/*
 * Samples CPU and heap through the DevTools profilers and gathers the results as pieces. `start`
 * picks the samplers from the request and may launch a job that keeps stopping and restarting
 * them; each stop sends a piece into the sampler's channel. `finish` ends the job, stops the
 * samplers once more and moves the pieces into the lists that callers read.
 */
#include "page/profile_collector.h"

#include "base/log.h"
#include "request/render_request.h"

namespace quovix {
namespace {

constexpr auto kProfilerTimeout = 10s;
// The most that a lost renderer can take with it is roughly one period of samples. One second of
// rotation gives about ten pieces for each sampler.
constexpr auto kRotationPeriod = 100ms;

/// A renderer answers in order, so this ends when it has answered everything sent before.
Task<> catch_up(engine::Page& page) {
  co_await page.call("Runtime.getIsolateId", {}, kProfilerTimeout);
}

}  // namespace

void ProfileCollector::Sampler::start(engine::Page& page) const {
  page.send(start_method, start_params);
}

// The callback holds its own handle to the channel, since the reply comes after this returns and
// perhaps after a copied sampler has gone. A failed stop adds no piece.
void ProfileCollector::Sampler::stop(engine::Page& page) const {
  page.send(stop_method, {}, [arrivals = arrivals](engine::DevToolsResult result) {
    if (result && result->contains("profile")) arrivals.send(std::move((*result)["profile"]));
  });
}

Task<> ProfileCollector::start(engine::Page& page, const RenderRequest& request) {
  std::vector<std::pair<std::string, Json>> calls;
  if (request.output_type == OutputType::PprofCpu || request.pprof_cpu_path) {
    calls = {{"Profiler.enable", {}},
             {"Profiler.setSamplingInterval", {{"interval", request.pprof_cpu_interval_us}}},
             {cpu_.start_method, cpu_.start_params}};
    running_.push_back(cpu_);
  }
  if (request.output_type == OutputType::PprofMemory || request.pprof_memory_path) {
    // Must be set before `heap_` is copied into `running_`, because restarts use the copy's
    // parameters.
    heap_.start_params = {{"samplingInterval", request.pprof_memory_interval_bytes}};
    calls.insert(calls.end(),
                 {{"HeapProfiler.enable", {}}, {heap_.start_method, heap_.start_params}});
    running_.push_back(heap_);
  }

  for (const auto& [method, params] : calls) {
    // The first failure ends the setup and no rotation begins. `running_` keeps its samplers, so
    // `finish` still sends their stops.
    if (const auto done = co_await page.call(method, params, kProfilerTimeout); !done) {
      log::error("Failed to start pprof sampling: {}", done.error());
      co_return;
    }
  }
  if (request.pprof_captures_navigation && !running_.empty()) {
    rotation_ = Job(co_await asio::this_coro::executor, rotate(page, running_));
  }
}

// A profile dies with its renderer, so one that must outlast navigations is fetched in pieces.
Task<> ProfileCollector::rotate(engine::Page& page, std::vector<Sampler> samplers) {
  while (true) {
    co_await sleep_for(kRotationPeriod);
    for (const auto& sampler : samplers) {
      sampler.stop(page);
      sampler.start(page);
    }
    // Waiting for the renderer here keeps rounds of commands from piling up when it is slow.
    co_await catch_up(page);
  }
}

Task<> ProfileCollector::finish(engine::Page& page) {
  // Comes first, or the job could start a sampler again after its last stop.
  rotation_.cancel();
  if (!running_.empty()) {
    // Emptying `running_` makes a second call send no stops.
    for (const auto& sampler : std::exchange(running_, {})) sampler.stop(page);
    // The stops' replies carry the last pieces, so they must be in before the channels are
    // drained.
    co_await catch_up(page);
  }
  for (auto* sampler : {&cpu_, &heap_}) {
    while (auto piece = sampler->arrivals.try_receive())
      sampler->profiles.push_back(std::move(*piece));
  }
}

}  // namespace quovix
