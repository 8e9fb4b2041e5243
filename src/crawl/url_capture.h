#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "archive/warc_pages.h"
#include "base/condition.h"
#include "page/quovix_app.h"
#include "policy/capture_url_gate.h"

namespace quovix {

/// A crawl that is ready to be walked.
struct UrlCaptureSequence {
  /// The pages of a sitemap, or none when the crawl starts from the request's own page.
  std::vector<std::string> sitemap_urls;
  CaptureUrlGate gate;
};

struct WalkContext {
  QuovixApp& app;
  UrlMonitor& monitor;
  Event& stop;  ///< Ends the walk after the present page.
  std::function<void(std::string_view)> set_status;
  Duration page_budget;
  /// When the request's own page began to load. The walk takes that page as it finds it.
  std::optional<SystemTime> seed_loading_since;
};

/// Visits the seeds and, if the request asks for it, the pages that they lead to, politely and
/// within the request's budgets. A page that fails or overruns is listed with what it has. Fails
/// when the page cannot be made ready for the next one.
Task<Result<std::vector<PageCapture>, RenderStatus>> run_capture_walk(UrlCaptureSequence& crawl,
                                                                      WalkContext context);

}  // namespace quovix
