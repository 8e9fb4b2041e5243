#pragma once

#include <optional>

#include "archive/performance_timing.h"
#include "base/file.h"
#include "recording/url_event.h"

namespace quovix {

/// Writes one request as a HAR entry, without ever holding one of its bodies whole.
Result<> write_har_entry(const CorrelatedEvent& event,
                         const std::optional<PerformanceResourceTiming>& timing,
                         const ByteSink& sink);

}  // namespace quovix
