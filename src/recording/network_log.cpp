/*
 * Turns the events that a monitor has recorded into one JSON document and writes it to a file. The
 * events are fetched first, so a failure there leaves the output path untouched. The earliest time
 * among them becomes zero, an overload of `log_entry` shapes each one by its kind, and the file is
 * committed once the write has succeeded.
 */
#include "recording/network_log.h"

#include <algorithm>

#include "base/json.h"
#include "base/log.h"
#include "engine/net_errors.h"
#include "recording/url_monitor.h"

namespace quovix {
namespace {

Json log_entry(const RequestStartEvent& start, Instant origin) {
  return {{"type", "start"},
          {"timestamp_ms", (start.request_time - origin) / 1ms},
          {"url", start.url},
          {"outcome", start.block_reason ? "denied:" + block_reason_to_string(*start.block_reason)
                                         : "allowed"}};
}

Json log_entry(const RequestCompleteEvent& completion, Instant origin) {
  Json entry = {{"type", "complete"},
                {"timestamp_ms", (completion.request_time - origin) / 1ms},
                {"url", completion.url}};
  // Keys for the duration, the content type and the error appear only when there is something to
  // tell.
  if (completion.duration) entry["duration_ms"] = *completion.duration / 1ms;
  entry["http_status"] = completion.http_status;
  if (completion.content_type) entry["content_type"] = *completion.content_type;
  entry["bytes_received"] = completion.bytes_received;
  if (const int code = completion.error_code; code != 0) {
    const auto name = engine::net_error_name(code);
    // A code without a known name is still logged, for example as "UNKNOWN(-9999)".
    entry["err_message"] = name ? std::string(*name) : fmt::format("UNKNOWN({})", code);
  }
  return entry;
}

}  // namespace

Result<> write_network_log(const UrlMonitor& monitor, const fs::path& path) {
  const auto recorded = monitor.events();
  if (!recorded) return fail("Failed to write network log to {}: {}", path, recorded.error());
  const auto& events = *recorded;
  Instant origin = kNever;
  // The whole list is searched, so the times need not be in order. If the earliest event is at 10
  // s, one at 10.25 s gets a timestamp of 250.
  for (const auto& event : events) origin = std::min(origin, time_of(event));
  Json entries = Json::array();
  for (const auto& event : events) {
    entries.push_back(std::visit([&](const auto& kind) { return log_entry(kind, origin); }, event));
  }

  auto file = OutputFile::create(path);
  if (!file) return fail("Failed to create network log file {}: {}", path, file.error());
  auto written =
      file->write(dump_json_pretty({{"url", monitor.page_url()}, {"log", std::move(entries)}}));
  if (written) written = file->commit();
  if (!written) return fail("Failed to write network log to {}: {}", path, written.error());
  log::debug("Wrote network log app_id={} path={} event_count={}", monitor.app_id(), path,
             events.size());
  return {};
}

}  // namespace quovix
