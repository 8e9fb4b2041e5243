#pragma once

#include <vector>

#include "base/channel.h"
#include "base/json.h"
#include "engine/page.h"

namespace quovix {

struct RenderRequest;

/// The CPU and heap profiles of a page, as far as its request wants them. For the event-loop
/// thread; it must not outlive the page.
class ProfileCollector {
 public:
  /// A failure is logged, and the profiles are then empty.
  Task<> start(engine::Page& page, const RenderRequest& request);

  /// Stops the samplers. Later calls change nothing.
  Task<> finish(engine::Page& page);

  /// The pieces, in order. Complete after `finish`.
  const std::vector<Json>& cpu_profiles() const { return cpu_.profiles; }
  const std::vector<Json>& heap_profiles() const { return heap_.profiles; }

 private:
  struct Sampler {
    /// These two only send, so that no time passes unsampled between a stop and the next start.
    void start(engine::Page& page) const;
    void stop(engine::Page& page) const;

    const char* start_method;
    const char* stop_method;
    Json start_params = {};
    Channel<Json> arrivals = Channel<Json>();
    std::vector<Json> profiles = {};
  };

  static Task<> rotate(engine::Page& page, std::vector<Sampler> samplers);

  Sampler cpu_{"Profiler.start", "Profiler.stop"};
  Sampler heap_{"HeapProfiler.startSampling", "HeapProfiler.stopSampling"};
  std::vector<Sampler> running_;
  Job rotation_;
};

}  // namespace quovix
