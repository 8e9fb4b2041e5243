/*
 * Counts and times requests in a Prometheus registry and writes it out as text. The recording
 * methods pick a series by its labels, creating it on first use, and update it at once. The two
 * gauges of running work go up when a guard is made and down when its last copy is dropped. The
 * queue length is instead handed to `render`, which sets it just before collecting. The families
 * and their registry live in one shared object, which guards keep alive too.
 */
#include "server/metrics.h"

#include <prometheus/counter.h>
#include <prometheus/gauge.h>
#include <prometheus/histogram.h>
#include <prometheus/registry.h>
#include <prometheus/text_serializer.h>

#include <utility>

namespace quovix {
namespace {

using prometheus::BuildCounter;
using prometheus::BuildGauge;
using prometheus::BuildHistogram;
using prometheus::Counter;
using prometheus::Family;
using prometheus::Gauge;
using prometheus::Histogram;

prometheus::Labels labels_of(const RequestLabels& request, std::string name,
                             std::string_view value) {
  // Indexed by the enumerator's value, so the order must be that of `RequestEndpoint`: `Mcp` is 3
  // and gives "mcp". A new enumerator needs its name here, or the index runs past the end.
  constexpr const char* kEndpoints[] = {"get", "post", "delete", "mcp", "assets", "metrics"};
  return {{"endpoint", kEndpoints[std::to_underlying(request.endpoint)]},
          {"format", std::string(request.format)},
          {std::move(name), std::string(value)}};
}

/// The guard shares `owner`, as it may outlive the server by a turn of the loop.
Metrics::GaugeGuard raise(Gauge& gauge, std::shared_ptr<void> owner) {
  gauge.Increment();
  // The deleter frees no gauge, which belongs to the registry, but only lowers it. Copies of the
  // guard share one count, so copying does not raise the gauge again.
  return {&gauge, [owner = std::move(owner)](Gauge* raised) { raised->Decrement(); }};
}

}  // namespace

struct Metrics::Families {
  // Must stay the first member: members are initialized in order of declaration, and the
  // references below register with it and point to what it owns.
  prometheus::Registry registry;
  Family<Counter>& requests = BuildCounter().Name("quovix_requests_total").Register(registry);
  Family<Counter>& auth_failures =
      BuildCounter().Name("quovix_auth_failures_total").Register(registry);
  Family<Histogram>& durations =
      BuildHistogram()
          .Name("quovix_request_duration_seconds")
          .Help("REST render response time, labeled by format, cache, and status")
          .Register(registry);
  // Adding the series without labels right away makes it show up as 0 before the first request.
  Gauge& in_flight = BuildGauge().Name("quovix_requests_in_flight").Register(registry).Add({});
  Gauge& queued = BuildGauge().Name("quovix_requests_queued").Register(registry).Add({});
  Family<Counter>& http_requests = BuildCounter()
                                       .Name("quovix_http_requests_total")
                                       .Help("The number of times a HTTP request was processed.")
                                       .Register(registry);
  Family<Gauge>& http_pending = BuildGauge()
                                    .Name("quovix_http_requests_pending")
                                    .Help("The number of currently in-flight requests.")
                                    .Register(registry);
  Family<Histogram>& http_durations = BuildHistogram()
                                          .Name("quovix_http_requests_duration_seconds")
                                          .Help("The distribution of HTTP response times.")
                                          .Register(registry);
};

Metrics::Metrics() : families_(std::make_shared<Families>()) {}
Metrics::~Metrics() = default;

void Metrics::record_request_outcome(const RequestLabels& request, bool success) {
  // `Add` returns the existing series when the labels are the same, so the count goes on instead
  // of starting over.
  families_->requests.Add(labels_of(request, "outcome", success ? "success" : "error")).Increment();
}

void Metrics::record_auth_failure(const RequestLabels& request, std::string_view reason) {
  families_->auth_failures.Add(labels_of(request, "reason", reason)).Increment();
}

void Metrics::record_request_duration(std::string_view format, std::string_view cache, int status,
                                      Duration duration) {
  // Upper bounds in seconds. Buckets are cumulative in the output: a render of 3 s counts in those
  // for 5 and above, and one of over 120 s only in the implicit +Inf bucket.
  Histogram::BucketBoundaries buckets{0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10, 30, 60, 120};
  prometheus::Labels labels{{"format", std::string(format)},
                            {"cache", std::string(cache)},
                            {"status", std::to_string(status)}};
  families_->durations.Add(labels, buckets).Observe(to_seconds(duration));
}

Metrics::GaugeGuard Metrics::render_in_flight() { return raise(families_->in_flight, families_); }

void Metrics::record_http_request(const std::string& method, const std::string& route, int status,
                                  Duration duration) {
  // Finer at the low end than the render buckets and ending at 10 s, as this covers any HTTP
  // request the caller reports.
  Histogram::BucketBoundaries buckets{0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10};
  prometheus::Labels labels{
      {"method", method}, {"status", std::to_string(status)}, {"endpoint", route}};
  families_->http_requests.Add(labels).Increment();
  families_->http_durations.Add(labels, buckets).Observe(to_seconds(duration));
}

Metrics::GaugeGuard Metrics::http_request_pending(const std::string& method,
                                                  const std::string& route) {
  // Has no status label, unlike the finished requests, because the status is not known yet.
  return raise(families_->http_pending.Add({{"method", method}, {"endpoint", route}}), families_);
}

std::string Metrics::render(std::size_t queued_requests) {
  // Has to precede `Collect`, which takes a snapshot; between calls the gauge keeps the last
  // number given.
  families_->queued.Set(static_cast<double>(queued_requests));
  return prometheus::TextSerializer().Serialize(families_->registry.Collect());
}

}  // namespace quovix
