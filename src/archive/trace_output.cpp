/*
 * Trims trace events to the last page load and writes them as a JSON object, one event at a time.
 */
#include "archive/trace_output.h"

#include <algorithm>

#include "archive/compressed_file.h"
#include "base/json.h"
#include "base/product.h"

namespace quovix {
namespace {

bool starts_main_navigation(const Json& event) {
  const auto& data = member(event, {"args", "data"});
  return string_member(event, "name") == "navigationStart" &&
         member(data, "isLoadingMainFrame") == true &&
         !string_member(data, "documentLoaderURL").empty();
}

}  // namespace

void keep_last_navigation(std::vector<Json>& events) {
  std::optional<double> cutoff;
  for (const auto& event : events) {
    // An empty optional sorts below any number, so a missing `ts` leaves the cutoff as it is.
    if (starts_main_navigation(event)) cutoff = std::max(cutoff, as_number(member(event, "ts")));
  }
  if (!cutoff) return;
  // With navigations at 100 and 500, an event at 499 goes and one at 500 stays; events without
  // `ts` stay too.
  std::erase_if(events, [&](const Json& event) {
    return string_member(event, "ph") != "M" && event.contains("ts") &&
           as_number(member(event, "ts")) < cutoff;
  });
}

Result<> write_trace(const fs::path& path, std::vector<Json> events, bool gzip) {
  return write_compressed_file(path, gzip, "trace", [&](const ByteSink& sink) -> Result<> {
    QUOVIX_TRY(
        sink(fmt::format(R"({{"displayTimeUnit":"ms","metadata":{},"traceEvents":[)",
                         dump_json({{"source", kProductName}, {"quovix-version", kVersion}}))));
    std::string separator;
    for (auto& event : events) {
      // The separator is empty for the first event and a comma from then on.
      QUOVIX_TRY(
          sink(std::exchange(separator, ",") + dump_json(with_sorted_keys(std::move(event)))));
    }
    return sink("]}");
  });
}

}  // namespace quovix
