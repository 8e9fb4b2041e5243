#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/time.h"
#include "recording/block_reason.h"
#include "recording/body_ref.h"
#include "web/http_headers.h"

namespace quovix {

/// Events compare equal when every field does, as the event file must keep them.
struct RequestStartEvent {
  bool operator==(const RequestStartEvent&) const = default;

  /// Absent for a page that was refused before it was asked for.
  std::optional<uint64_t> request_id;
  std::string url;
  Instant request_time = Clock::now();
  SystemTime started_date_time = SystemClock::now();
  std::optional<BlockReason> block_reason;
  std::string method = "GET";
  HttpHeaders headers;  ///< As the page made them: the caller's additions are never recorded.
  std::optional<BodyRef> body;
  uint64_t body_size = 0;  ///< Before the size limit.
};

struct RequestCompleteEvent {
  bool has_whole_body() const { return body && !body->truncated && !body_incomplete; }
  bool operator==(const RequestCompleteEvent&) const = default;

  uint64_t request_id = 0;
  std::string url;
  Instant request_time = Clock::now();
  std::optional<Duration> duration;  ///< Since the start; filled in by the monitor.
  uint16_t http_status = 0;          ///< 0 when there was no response.
  std::string status_text;
  std::optional<std::string> content_type;
  uint64_t bytes_received = 0;
  int error_code = 0;  ///< Chromium's network error.
  HttpHeaders headers;
  std::optional<BodyRef> body;
  bool body_incomplete = false;  ///< Some or all of it was not captured, whatever the size limit.
};

using UrlEvent = std::variant<RequestStartEvent, RequestCompleteEvent>;

Instant time_of(const UrlEvent& event);

/// A request, with its end when it has had one.
struct CorrelatedEvent {
  /// Whether it ended inside the browser's cache, and so is no traffic at all.
  bool is_cache_probe() const;

  RequestStartEvent start;
  std::optional<RequestCompleteEvent> completion;
};

/// In the order of their starts. A completion without a start is dropped.
std::vector<CorrelatedEvent> correlate_events(std::vector<UrlEvent> events);

/// The server's words, else the standard's, else "Unknown".
std::string_view status_phrase(const RequestCompleteEvent& completion);

}  // namespace quovix
