#pragma once

#include <optional>
#include <vector>

#include "base/channel.h"
#include "base/json.h"
#include "engine/page.h"

namespace quovix {

struct RenderRequest;

/// Chromium runs one trace at a time and it sees every page, so such a request needs its own.
bool wants_trace(const RenderRequest& request);

/// A page's performance trace. For the event-loop thread.
class TraceCollector {
 public:
  /// A failure is logged, and leaves nothing to finish.
  Task<> start(engine::Page& page, bool with_screenshots);

  /// Ends the trace and hands over its events. Absent when there are none.
  Task<std::optional<std::vector<Json>>> finish(engine::Page& page);

 private:
  std::optional<Channel<Json>> batches_;  ///< While the trace runs. Closed after its last batch.
};

}  // namespace quovix
