#include "crawl/url_capture.h"

#include <map>

#include "base/json.h"
#include "base/log.h"
#include "base/text.h"
#include "crawl/frontier.h"
#include "engine/net_errors.h"
#include "page/memory_release.h"
#include "page/page_capture.h"
#include "web/url.h"

namespace quovix {
namespace {

constexpr auto kPollInterval = 66ms;
constexpr auto kCallTimeout = 10s;
/// A page's view and text may each take what is left of its budget, and at least this.
constexpr auto kLeastCaptureTimeout = 10s;
/// For so long a navigation that was under way as the page is held may still bring its document.
constexpr auto kLandingPatience = 2s;

std::string host_of(std::string_view url) {
  auto parsed = Url::parse(url);
  return parsed ? parsed->host.value_or("") : "";
}

std::string link_selector(const RenderRequest& request) {
  auto selectors = request.crawl_link_selector;
  selectors.insert(selectors.begin(), "a[href]");
  return join(selectors, ", ");
}

class Walk {
 public:
  Walk(UrlCaptureSequence& crawl, WalkContext context)
      : gate_(crawl.gate),
        context_(std::move(context)),
        app_(context_.app),
        request_(app_.request()),
        frontier_(crawl.sitemap_urls.empty() ? std::span(&request_.url, 1)
                                             : std::span<const std::string>(crawl.sitemap_urls),
                  gate_.filter, request_.crawl_links ? request_.crawl_link_depth.value_or(1) : 0) {}

  Task<Result<std::vector<PageCapture>, RenderStatus>> run() {
    if (auto since = context_.seed_loading_since) {
      answered_at_[host_of(request_.url)] = Clock::now();
      co_await visit(frontier_.next().value(), *since, /*navigate=*/false);
    }
    while (!is_over()) {
      auto entry = frontier_.next();
      if (!entry) break;
      auto delay = co_await ask_gate(entry->url);
      if (!delay) continue;
      if (!pages_.empty()) QUOVIX_CO_TRY(co_await leave_page());
      if (auto last = answered_at_.find(host_of(entry->url)); last != answered_at_.end())
        if (co_await context_.stop.wait(last->second + *delay)) break;
      // Stamped first, so that all the page's traffic is credited to it.
      co_await visit(*entry, SystemClock::now(), /*navigate=*/true);
    }
    co_return std::move(pages_);
  }

 private:
  bool is_over() const {
    const auto& archiver = context_.monitor.archiver();
    if (archiver.fatal()) return true;
    if (pages_.empty()) return false;
    if (request_.crawl_max_links && pages_.size() >= *request_.crawl_max_links) {
      log::info("Crawl stops at its limit of {} page(s)", *request_.crawl_max_links);
      return true;
    }
    if (auto limit = request_.archive_spill_max_bytes;
        limit && archiver.bytes_spilled() >= *limit) {
      log::info("Crawl stops at its limit of {} spilled bytes", *limit);
      return true;
    }
    return context_.stop.is_set();
  }

  /// The delay that the URL's host asks for, or nothing when the URL may not be visited.
  Task<std::optional<Duration>> ask_gate(const std::string& url) {
    auto ask = [&](std::stop_token stop) -> std::optional<Duration> {
      if (!gate_.admits(url, /*in_scope=*/true, stop)) return std::nullopt;
      return gate_.robots.crawl_delay(url, stop);
    };
    auto delay = co_await on_thread("capture-walk", ask);
    if (!delay) log::info("Crawl skips {}, which the URL policy refuses", url);
    // So that a redirect cannot lead where a link may not.
    const auto& texts = gate_.robots.robots_texts();
    if (auto text = texts.find(host_of(url)); text != texts.end())
      context_.monitor.gate().cache_robots_content(text->first, text->second);
    // Refused here and not by the browser, a page costs no navigation, is recorded with its
    // reason and is not listed among the pages visited.
    if (!delay) co_return std::nullopt;
    if (auto refused = co_await context_.monitor.check_crawled_page(url)) {
      log::info("Crawl skips {}: {}", url, *refused);
      co_return std::nullopt;
    }
    co_return delay;
  }

  Task<> visit(const Frontier::Entry& entry, SystemTime since, bool navigate) {
    context_.set_status(fmt::format("Crawling ({}/{}) {}", pages_.size() + 1,
                                    pages_.size() + 1 + frontier_.waiting(), entry.url));
    auto spent = std::max<Duration>(SystemClock::now() - since, 0s);
    has_document_ = !navigate;
    auto earlier_crashes = app_.load_handler().crashes();
    auto earlier_documents = app_.load_handler().documents();
    bool in_time = co_await with_timeout(load(entry.url, navigate), context_.page_budget - spent);
    if (!in_time) log::warn("Crawled page {} exceeded its budget; keeping what it has", entry.url);
    co_await hold_still(in_time);

    bool crashed = app_.load_handler().crashes() != earlier_crashes;
    if (crashed) {
      log::warn("Crawled page {} lost its renderer; keeping what it has", entry.url);
      has_document_ = false;
    }
    // A navigation that was refused, or became a download, leaves the blank page in place.
    is_blank_ = navigate && in_time && !has_document_ && !crashed &&
                app_.load_handler().documents() == earlier_documents;

    PageCapture page{.url = entry.url};
    if (has_document_) {
      const auto left = context_.page_budget - (SystemClock::now() - since);
      page = co_await capture_page(app_, context_.monitor.archiver(), entry.url,
                                   std::max<Duration>(left, kLeastCaptureTimeout));
      co_await collect_links(entry);
    }
    page.since = since;
    page.depth = entry.depth;
    pages_.push_back(std::move(page));
  }

  Task<> load(const std::string& url, bool navigate) {
    if (navigate) has_document_ = co_await navigate_to(url);
    while (has_document_ && !(co_await app_.is_document_ready(kForever)).value_or(false))
      co_await sleep_for(kPollInterval);
    co_await drain();
    if (!has_document_) co_return;
    if (request_.crawl_media_sources) {
      if (auto fetched = co_await app_.fetch_media_sources(kForever); !fetched)
        log::warn("Could not fetch the media of {}: {}", url, fetched.error());
      co_await drain();
    }
    // A script that began to spin after the load is found here, while the budget still runs.
    std::ignore = co_await app_.is_document_ready(kForever);
  }

  /// Keeps the page on its present document while it is captured: every later navigation is
  /// refused. One that was under way may still bring its document, since Chromium cannot take back
  /// one that it has begun to commit, and that document is let be parsed: stopped before, it would
  /// never paint. A page over its budget has its scripts ended first, as one that spins holds up a
  /// commit, and its load last.
  Task<> hold_still(bool in_time) {
    auto& load = app_.load_handler();
    load.hold_navigations(NavigationHold::Document);
    if (!in_time) co_await app_.end_scripts(kCallTimeout);
    const auto patience_ends = Clock::now() + kLandingPatience;
    const auto has_landed = [&] -> Task<bool> {
      if (load.has_navigation_under_way()) co_return false;
      const auto left = std::max<Duration>(patience_ends - Clock::now(), 0s);
      co_return (co_await app_.is_document_parsed(left)).value_or(false);
    };
    while (!co_await has_landed() && Clock::now() < patience_ends)
      co_await sleep_for(kPollInterval);
    // A navigation that has not begun to commit by now is waiting for its server, and goes.
    if (!in_time || load.has_navigation_under_way()) co_await app_.halt(kCallTimeout);
  }

  /// Whether the URL gave a document. One that fails, or is a download, gives none.
  Task<bool> navigate_to(const std::string& url) {
    app_.reset_for_navigation();
    // Each page is held on its own record of where it has been.
    app_.load_handler().hold_navigations(NavigationHold::Off);
    app_.load_handler().hold_navigations(NavigationHold::Repeats);
    answered_at_[host_of(url)] = Clock::now();
    auto reply = co_await app_.start_navigation(url, kForever);
    answered_at_[host_of(url)] = Clock::now();
    auto error = reply ? *reply : to_string(reply.error());
    if (error.empty()) co_return true;
    if (engine::net_error_code(error) != engine::kErrAborted)
      log::warn("Crawled page {} did not load: {}", url, error);
    co_return false;
  }

  Task<> drain() {
    return on_thread("capture-walk", [this](std::stop_token stop) {
      context_.monitor.drain_inflight_assets(context_.page_budget, stop);
    });
  }

  Task<> collect_links(const Frontier::Entry& entry) {
    if (auto url = co_await app_.get_current_url(kCallTimeout)) frontier_.mark_visited(*url);
    if (!frontier_.follows_links_of(entry)) co_return;
    auto links = co_await app_.extract_links(link_selector(request_), kCallTimeout);
    if (!links) log::warn("Could not read the links of {}: {}", entry.url, links.error());
    for (const auto& link : links.value_or(std::vector<std::string>()))
      frontier_.add_link(entry, link);
  }

  /// A script that spins while the next page is taking over its renderer would block every later
  /// navigation, so each page is halted and gives way to a blank one first. Without the network
  /// domain renewed, the next pages could not be told from downloads, so the walk ends there.
  Task<Result<void, RenderStatus>> leave_page() {
    // Nor could a blank page be halted: that waits for a script to end, and none runs there.
    if (!is_blank_) co_await app_.go_blank(kCallTimeout);
    auto released = co_await release_walked_page_memory(app_, context_.monitor, kCallTimeout);
    if (released) co_return kOk;
    log::error("Could not renew the network domain between pages: {}", released.error());
    co_return std::unexpected(RenderStatus(
        RenderStatus::NavigationFailed,
        fmt::format("could not renew the network domain between pages: {}", released.error())));
  }

  CaptureUrlGate& gate_;
  WalkContext context_;
  QuovixApp& app_;
  const RenderRequest& request_;
  Frontier frontier_;
  std::map<std::string, Instant> answered_at_;  ///< By host.
  bool has_document_ = false;                   ///< Of the page being visited.
  bool is_blank_ = false;  ///< Whether the page visited last left the blank page as it was.
  std::vector<PageCapture> pages_;
};

}  // namespace

Task<Result<std::vector<PageCapture>, RenderStatus>> run_capture_walk(UrlCaptureSequence& crawl,
                                                                      WalkContext context) {
  co_return co_await Walk(crawl, std::move(context)).run();
}

}  // namespace quovix
