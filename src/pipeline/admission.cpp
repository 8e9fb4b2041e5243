/*
 * Prepares a request for rendering: it fixes the network rules, checks the target, opens the page
 * and looks for a crawl. The rules are taken first because the later steps read them from the
 * request's own state. The first URL check then runs alone, while the robots and sitemap look-ups
 * overlap with the making of the page. A web archive's time-out is armed last, as its length
 * depends on whether a crawl was found.
 */
#include "pipeline/admission.h"

#include "base/log.h"
#include "pipeline/capture_walk.h"
#include "pipeline/profile_outputs.h"
#include "policy/robots_check.h"

namespace quovix {
namespace {

using Step = Task<Result<void, RenderStatus>>;

// The order matters: the monitor is built from the user's address filter and the ad-block
// snapshot, so both must be in place before it.
void take_policy(ActiveRequest& active) {
  const auto& services = active.services;
  active.network = services.network;
  active.network.user_agent = active.request.user_agent;
  active.network.ip_filter = services.ip_filter();
  active.adblock = services.adblock->snapshot();
  active.monitor = std::make_shared<UrlMonitor>(active.request, active.network.ip_filter,
                                                active.adblock, services.temp_dir);
}

// A refusal goes to the log and to the status line before it becomes an error, and it ends the
// set-up before a page is begun.
Step check_initial_url(ActiveRequest& active) {
  const auto& url = active.request.url;
  auto reason = co_await active.monitor->check_initial_url();
  if (!reason) co_return kOk;
  if (reason->is<BlockReason::Adblock>()) {
    log::error("URL {} is blocked by adblock rules", url);
    active.report_blocked(url, "matched adblock rules");
    co_return std::unexpected(EnvironmentError::UrlBlockedByAdblock);
  }
  log::error("URL {} is blocked by IP filter configuration", url);
  active.report_blocked(url, "blocked by IP filter configuration");
  co_return std::unexpected(EnvironmentError::UrlBlockedByIpFilter);
}

Step check_robots_txt(ActiveRequest& active) {
  const auto& request = active.request;
  // The look-up blocks, so it gets a thread of its own. The lambda's references stay valid because
  // this coroutine waits for it.
  auto preflight = co_await on_thread("preflight", [&](std::stop_token stop) {
    return preflight_check(request.url, active.network, request.skip_robots_txt, stop);
  });
  // The text is kept whatever the verdict, so that the gate has this host's rules without another
  // fetch.
  if (preflight.robots_txt)
    active.monitor->gate().cache_robots_content(preflight.host, std::move(*preflight.robots_txt));
  if (preflight.verdict == PreflightVerdict::HostUnresolved)
    co_return std::unexpected(EnvironmentError::DnsResolutionFailed);
  if (preflight.verdict == PreflightVerdict::Allowed) co_return kOk;

  active.monitor->record_robots_blocked();
  active.report_blocked(request.url, BlockReason{BlockReason::RobotsDisallowed{}}.status_summary());
  co_return std::unexpected(RenderStatus(RenderStatus::RobotsDisallowed, preflight.host));
}

/// The checks and look-ups that need the network, which overlap with the making of the page.
Step check_target(ActiveRequest& active) {
  QUOVIX_CO_TRY(co_await check_robots_txt(active));
  co_return co_await prepare_crawl(active);
}

Step open_page(ActiveRequest& active, PageFactory factory) {
  const auto& request = active.request;
  // The slot is held until this coroutine returns, so the start of profiling counts as part of
  // making the page.
  auto slot = co_await factory.making.acquire();
  PageEnvironment environment{.engine = factory.engine,
                              .mailbox = active.mailbox,
                              .monitor = active.monitor,
                              .adblock = active.adblock,
                              .allow_unsafe_ssl = active.network.allow_unsafe_ssl,
                              .own_chromium = wants_trace(request)};
  QUOVIX_CO_TRY_ASSIGN(active.app, co_await QuovixApp::create(request, environment));
  co_await start_profiling(active);
  co_return kOk;
}

void arm_web_archive_timeout(ActiveRequest& active) {
  const auto& request = active.request;
  // A crawl gets the budget of the whole process here; its pages are bounded one by one during the
  // walk.
  if (active.crawl) return active.timeout.arm(request.process_timeout);
  if (request.crawl_page_timeout && request.process_timeout)
    log::warn(
        "Both --process-timeout and --crawl-page-timeout set for single-page WARC ({}); honoring "
        "--crawl-page-timeout",
        request.request_id);
  // Asking for no time-out drops the page's default budget, not one that was asked for.
  if (request.crawl_page_timeout || !request.timeouts_disabled)
    active.timeout.arm(request.crawl_page_timeout.value_or(
        request.process_timeout.value_or(request.default_page_timeout())));
}

}  // namespace

Step set_up_request(ActiveRequest& active, PageFactory factory) {
  take_policy(active);
  QUOVIX_CO_TRY(co_await check_initial_url(active));

  // Both halves run to their end before either result is read. If both fail, the page's error is
  // the one reported.
  auto [opened, permitted] = co_await both(open_page(active, factory), check_target(active));
  QUOVIX_CO_TRY(opened);
  if (!permitted) {
    // The page may have been made while the target was being refused, so it is given up here and
    // not left to the rest of the request.
    active.app.reset();
    co_return std::unexpected(permitted.error());
  }

  if (is_web_archive(active.request.output_type)) arm_web_archive_timeout(active);
  co_return kOk;
}

}  // namespace quovix
