#pragma once

#include <memory>
#include <optional>

#include "archive/warc_pages.h"
#include "base/condition.h"
#include "crawl/url_capture.h"
#include "llm/model_link.h"
#include "messages/frame_action.h"
#include "navigator/navigation_outcome.h"
#include "page/quovix_app.h"
#include "pipeline/run_services.h"
#include "recording/url_monitor.h"
#include "request/render_request.h"

namespace quovix {

/// When a request runs out of time. It may be settled only after the request has begun.
class RequestTimeout {
 public:
  /// No duration, or a zero one, arms nothing.
  void arm(std::optional<Duration> timeout);
  Instant deadline() const { return deadline_; }
  Task<> expired();

 private:
  Instant deadline_ = kNever;
  Event armed_;
};

/// All the state of one request, which goes with it. For the event-loop thread.
struct ActiveRequest {
  ActiveRequest(RenderRequest render_request, const RunServices& run_services);
  ~ActiveRequest();

  /// Shows a refusal on the status line.
  void report_blocked(std::string_view url, std::string_view reason) const;

  /// For asking a model on this request's behalf.
  LlmContext llm_context(std::stop_token stop) const;

  RenderRequest request;
  const RunServices& services;
  /// Among the URLs of a command line, counted from 1. 0 for a server's callers.
  size_t place = 0;
  RequestTimeout timeout;
  Mailbox mailbox;

  // From admission on. The lists are those of that moment, whatever is loaded later.
  NetworkAccess network;
  std::shared_ptr<const AdblockEngine> adblock;
  std::shared_ptr<UrlMonitor> monitor;
  std::unique_ptr<QuovixApp> app;  ///< Null when the set-up did not get that far.

  Event dom_ready;
  Event render_ready;
  /// The newest of the main frame's documents, counted from 1, that is far enough to be captured.
  uint64_t ready_document = 0;
  Condition ready_document_changed;
  std::optional<CaptureRect> capture_rect;
  std::optional<UrlCaptureSequence> crawl;  ///< From admission until its walk has ended.
  Event crawl_stop;
  /// The pages of the web archive: those of a crawl, in its order, or the one that was rendered.
  std::vector<PageCapture> captured_pages;
  std::optional<NavigationOutcome> navigation_outcome;
  /// A navigation that failed on film. The output is still made, and the request then fails.
  std::optional<RenderStatus> navigation_video_status;
};

}  // namespace quovix
