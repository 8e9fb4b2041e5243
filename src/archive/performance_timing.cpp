/*
 * Turns the browser's Resource Timing entries from JSON into structs, using one table that pairs
 * each JSON key with the field it fills. Reading stops at the first entry that lacks a numeric
 * time.
 */
#include "archive/performance_timing.h"

#include "base/json.h"
#include "base/text.h"

namespace quovix {
namespace {

using Timing = PerformanceResourceTiming;

// A time added here becomes required in every entry.
constexpr std::pair<std::string_view, double Timing::*> kTimes[] = {
    {"startTime", &Timing::start_time},
    {"fetchStart", &Timing::fetch_start},
    {"domainLookupStart", &Timing::domain_lookup_start},
    {"domainLookupEnd", &Timing::domain_lookup_end},
    {"connectStart", &Timing::connect_start},
    {"connectEnd", &Timing::connect_end},
    {"secureConnectionStart", &Timing::secure_connection_start},
    {"requestStart", &Timing::request_start},
    {"responseStart", &Timing::response_start},
    {"responseEnd", &Timing::response_end},
};

}  // namespace

std::optional<std::string> PerformanceResourceTiming::http_version() const {
  if (next_hop_protocol.empty()) return std::nullopt;
  if (next_hop_protocol == "h2") return "HTTP/2";
  if (next_hop_protocol == "h3") return "HTTP/3";
  // Other protocols are just upper-cased, so "http/1.1" gives "HTTP/1.1".
  return to_upper(next_hop_protocol);
}

Result<PerformanceTimingData> read_performance_timing(const Json& entries) {
  if (!entries.is_array()) return fail("expected a list of entries");
  PerformanceTimingData data;
  for (const auto& entry : entries) {
    // The two strings are set by position, so they must stay the first two fields of the struct.
    Timing timing{string_member(entry, "name"), string_member(entry, "nextHopProtocol")};
    for (auto [key, field] : kTimes) {
      const auto time = as_number(member(entry, key));
      if (!time) return fail("missing field `{}`", key);
      timing.*field = *time;
    }
    data.push_back(std::move(timing));
  }
  return data;
}

}  // namespace quovix
