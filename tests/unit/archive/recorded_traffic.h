/*
 * Base fixture that feeds made-up requests straight into a UrlMonitor. A test spills a body first,
 * then passes it to record() or serve(), which number the request and report its start and its
 * completion, if any.
 */
#pragma once

#include <gtest/gtest.h>

#include "recording/url_monitor.h"
#include "request/render_request.h"
#include "support/temp_dir.h"

namespace quovix {

/// A monitor to fill by hand. Request `n` starts `n` seconds after the epoch.
class RecordedTraffic : public testing::Test {
 protected:
  // A `limit` below the size cuts the body: "down" with a limit of 2 is kept as "do".
  BodyRef spill(std::string_view bytes, uint64_t limit = 1 << 30) {
    return monitor_.archiver().spill_whole(bytes, limit).value();
  }

  // Replaces the id and start time in `start`, and gives the completion the same id and URL so
  // that the two match. Without a completion the request stays open.
  void record(RequestStartEvent start, std::optional<RequestCompleteEvent> completion) {
    start.request_id = ++last_id_;
    start.started_date_time = from_unix_seconds(static_cast<int64_t>(last_id_));
    monitor_.record_request_start(start);
    if (!completion) return;
    completion->request_id = last_id_;
    completion->url = start.url;
    monitor_.record_request_complete(*completion);
  }

  void serve(std::string url, std::string type, BodyRef body) {
    record({.url = std::move(url)}, RequestCompleteEvent{.http_status = 200,
                                                         .content_type = type,
                                                         .headers = {{"Content-Type", type}},
                                                         .body = std::move(body)});
  }

  // Has to be declared before output_ and monitor_, which are built from its path; it is also
  // destroyed after them.
  TempPath temp_ = make_temp_dir();
  fs::path output_ = temp_.path() / "output";
  UrlMonitor monitor_{{.url = "http://a/", .warc_path = output_}, {}, nullptr, temp_.path()};
  uint64_t last_id_ = 0;
};

}  // namespace quovix
