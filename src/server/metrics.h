#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "base/time.h"

namespace quovix {

enum class RequestEndpoint { Get, Post, Delete, Mcp, Assets, Metrics };

/// What a caller asked for, as the metrics label it.
struct RequestLabels {
  RequestEndpoint endpoint;
  std::string_view format;  ///< An output's extension, "none" or "all".
};

/// The server's Prometheus metrics. Every label value must come from a fixed set, because a
/// series is never forgotten.
class Metrics {
 public:
  /// Keeps a gauge one higher for as long as it lives.
  using GaugeGuard = std::shared_ptr<void>;

  Metrics();
  ~Metrics();

  void record_request_outcome(const RequestLabels& request, bool success);
  void record_auth_failure(const RequestLabels& request, std::string_view reason);
  void record_request_duration(std::string_view format, std::string_view cache, int status,
                               Duration duration);
  GaugeGuard render_in_flight();

  void record_http_request(const std::string& method, const std::string& route, int status,
                           Duration duration);
  GaugeGuard http_request_pending(const std::string& method, const std::string& route);

  /// Everything, in the text exposition format.
  std::string render(std::size_t queued_requests);

 private:
  struct Families;

  std::shared_ptr<Families> families_;
};

}  // namespace quovix
