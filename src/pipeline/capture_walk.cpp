/*
 * Finds out whether a web archive request is a crawl, and walks it. Preparation runs during set-up
 * and leaves a crawl in the request's state if there is a sitemap with URLs or links are to be
 * followed. The walk later takes that crawl, loads the seed page first if there is no sitemap
 * list, and leaves the captured pages for the archive writer. Whether the crawl is set is also
 * what other steps go by, so it is cleared once the walk is over.
 */
#include "pipeline/capture_walk.h"

#include <algorithm>

#include "base/log.h"
#include "pipeline/load_tracking.h"
#include "policy/sitemap.h"
#include "web/url_helpers.h"

namespace quovix {
namespace {

constexpr auto kMediaPageBudget = 120s;

CaptureUrlGate make_gate(const ActiveRequest& active, UrlFollowFilter filter) {
  const auto& request = active.request;
  std::optional<std::chrono::milliseconds> delay_cap;
  // Zero means no cap, so the option stays empty and no cap of zero seconds is passed on.
  if (request.crawl_delay_cap > 0) delay_cap = std::chrono::seconds(request.crawl_delay_cap);
  return {std::move(filter), RobotsGate(active.network, request.skip_robots_txt, delay_cap),
          active.adblock};
}

std::unexpected<RenderStatus> sitemap_failed(std::string reason) {
  log::error("Sitemap resolution failed: {}", reason);
  return std::unexpected<RenderStatus>(
      EnvironmentError(EnvironmentError::SitemapResolutionFailed, reason));
}

// An explicit time-out wins, and zero means no limit: 5s gives 5s, 0s gives forever. Without one,
// media crawls get 120s and others the page's default. It may log a warning, so the walk calls it
// once and keeps the result.
Duration page_budget(const RenderRequest& request) {
  if (request.crawl_page_timeout)
    return *request.crawl_page_timeout > 0s ? *request.crawl_page_timeout : kForever;
  if (!request.crawl_media_sources) return request.default_page_timeout();
  log::warn(
      "--crawl-media-sources is on with no --crawl-page-timeout; raising the per-page budget to "
      "{}s so larger media can finish downloading (pass --crawl-page-timeout to override)",
      kMediaPageBudget.count());
  return kMediaPageBudget;
}

}  // namespace

Task<Result<void, RenderStatus>> prepare_crawl(ActiveRequest& active) {
  const auto& request = active.request;
  bool maybe_sitemap = request.crawl_url_is_sitemap || might_be_sitemap_url(request.url);
  if (!is_web_archive(request.output_type) || !(maybe_sitemap || request.crawl_links))
    co_return kOk;

  auto filter = UrlFollowFilter::from_globs(request.crawl_allow_url, request.crawl_deny_url);
  // A bad glob is fatal when a sitemap may decide the pages, but a crawl by links goes on with an
  // empty filter after a warning.
  if (!filter && maybe_sitemap)
    co_return sitemap_failed(
        fmt::format("invalid --crawl-allow-url/--crawl-deny-url glob: {}", filter.error()));
  if (!filter)
    log::warn("crawl: ignoring invalid allow/deny glob ({}); following all in scope",
              filter.error());
  UrlCaptureSequence crawl{.gate = make_gate(active, filter.value_or(UrlFollowFilter()))};

  if (maybe_sitemap) {
    // A page that stands alone is read from its file, as the browser reads it.
    SitemapTarget target{request.page_file ? file_url(*request.page_file) : request.url,
                         request.crawl_url_is_sitemap, request.crawl_sitemap_max_depth};
    // The sitemap is resolved with the crawl's own gate, so the gate has to exist first. The
    // thread uses locals by reference, which last because the coroutine waits for it.
    auto urls = co_await on_thread("sitemap", [&](std::stop_token stop) {
      return resolve_sitemap(target, active.network, crawl.gate, stop);
    });
    if (!urls) co_return sitemap_failed(urls.error());
    crawl.sitemap_urls = std::move(*urls);
  }
  if (!crawl.sitemap_urls.empty())
    log::info("Resolved sitemap to {} URL(s) for {}", crawl.sitemap_urls.size(),
              request.request_id);
  // A URL that merely looked like a sitemap and gave no URLs leaves the crawl unset, unless links
  // are followed. The request then goes on as a single page.
  if (!crawl.sitemap_urls.empty() || request.crawl_links) active.crawl.emplace(std::move(crawl));
  co_return kOk;
}

Task<RenderStatus> walk_crawl(ActiveRequest& active) {
  const auto& request = active.request;
  auto& app = *active.app;
  WalkContext context{
      .app = app,
      .monitor = *active.monitor,
      .stop = active.crawl_stop,
      .set_status = [&](std::string_view text) { active.services.set_status(text); },
      .page_budget = page_budget(request)};
  // Without a sitemap list the request's own URL is the seed, and it is loaded here. With a list,
  // the walk does all the loading.
  if (active.crawl->sitemap_urls.empty()) {
    context.seed_loading_since = SystemClock::now();
    app.navigate_to_url(request.url);
    // Running out of budget is not a failure in itself: the result is ignored, and what counts is
    // whether a document has arrived.
    co_await with_timeout(wait_for_load_boundary(active), context.page_budget);
    if (auto failure = check_http_status(active)) co_return *failure;
    // Without its seed a crawl has nothing to archive and nowhere to go.
    if (app.load_handler().documents() == 0) co_return RenderStatus::Timeout;
  }

  log::info(
      "Starting WARC capture walk over {} URL(s) for {} ({} host(s) with crawl-delay, {}s per-page "
      "budget)",
      std::max<size_t>(active.crawl->sitemap_urls.size(), 1), request.request_id,
      active.crawl->gate.robots.hosts_with_crawl_delay(), to_seconds(context.page_budget));
  // The walk takes over the page's loading from here, so this is set after the seed has loaded and
  // before the first step of the walk.
  app.load_handler().set_driver(PageDriver::Walk);
  auto pages = co_await run_capture_walk(*active.crawl, std::move(context));
  // Cleared ahead of the error returns below, so that a failed walk too no longer counts as a
  // crawl that an interrupt could stop.
  active.crawl.reset();
  // A failed spill outranks the walk's own result, since even a full list of pages would lack
  // recorded data.
  if (auto fatal = active.monitor->archiver().fatal())
    co_return RenderStatus(RenderStatus::CaptureSpillFailed, *fatal);
  if (!pages) co_return pages.error();
  log::info("Capture walk produced {} page(s) for {}", pages->size(), request.request_id);
  // A page without its screenshot or text stays in the archive; it is logged but does not fail the
  // request.
  if (const auto partial = std::ranges::count_if(*pages, &PageCapture::is_partial); partial > 0)
    log::error("{} of the {} page(s) of the walk archived without a screenshot or a text", partial,
               pages->size());
  active.captured_pages = std::move(*pages);
  co_return RenderStatus::Successful;
}

}  // namespace quovix
