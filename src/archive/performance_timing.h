#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/json_fwd.h"
#include "base/result.h"

namespace quovix {

/// One Resource Timing entry of a page. Times are milliseconds since the page's time origin, and 0
/// where the browser reports none.
struct PerformanceResourceTiming {
  /// As a HAR names it. Absent when the protocol is unknown.
  std::optional<std::string> http_version() const;

  std::string name;
  std::string next_hop_protocol;
  double start_time = 0;
  double fetch_start = 0;
  double domain_lookup_start = 0;
  double domain_lookup_end = 0;
  double connect_start = 0;
  double connect_end = 0;
  double secure_connection_start = 0;
  double request_start = 0;
  double response_start = 0;
  double response_end = 0;
};

using PerformanceTimingData = std::vector<PerformanceResourceTiming>;

/// Reads an array of entries under the standard's member names. One bad entry fails the whole.
Result<PerformanceTimingData> read_performance_timing(const Json& entries);

}  // namespace quovix
