/*
 * Keeps what belongs to one running request, with a timeout that takes effect only once it is
 * armed.
 */
#include "pipeline/active_request.h"

namespace quovix {

void RequestTimeout::arm(std::optional<Duration> timeout) {
  // No timeout and a timeout of zero mean the same: this call arms nothing, and `expired` goes on
  // waiting.
  if (timeout.value_or(0s) == 0s) return;
  // Set before the event, because `expired` reads the deadline as soon as it is woken.
  deadline_ = deadline_after(*timeout);
  armed_.set();
}

Task<> RequestTimeout::expired() {
  co_await armed_.wait();
  co_await sleep_until(deadline_);
}

ActiveRequest::ActiveRequest(RenderRequest render_request, const RunServices& run_services)
    : request(std::move(render_request)), services(run_services) {
  // What a web archive is allowed depends on whether it turns out to be a crawl.
  if (!is_web_archive(request.output_type)) timeout.arm(request.process_timeout);
}

ActiveRequest::~ActiveRequest() { mailbox.close(); }

void ActiveRequest::report_blocked(std::string_view url, std::string_view reason) const {
  services.set_status(fmt::format("Blocked {} ({})", url, reason));
}

LlmContext ActiveRequest::llm_context(std::stop_token stop) const {
  return {services.llm.debug_log(), network.ip_filter, std::move(stop)};
}

}  // namespace quovix
