#pragma once

#include "archive/performance_timing.h"
#include "base/file.h"

namespace quovix {

class UrlMonitor;

struct HarOptions {
  PerformanceTimingData timing;      ///< Refines the entries that it covers.
  bool captures_navigation = false;  ///< Keep the pages that a navigator passed through.
};

/// Writes the recorded traffic as HAR 1.2 with one page. Bodies are streamed from their spill
/// files; one that is gone or has changed is left out with a warning.
Result<> write_har(const UrlMonitor& monitor, const fs::path& path, const HarOptions& options);

}  // namespace quovix
