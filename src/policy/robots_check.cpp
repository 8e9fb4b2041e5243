/*
 * Fetches robots.txt files and judges URLs by them. `RobotsGate` remembers the rules of each
 * origin, and both its questions go through `rules_for`, so whichever comes first waits for the
 * fetch. `preflight_check` stands apart: it remembers nothing between calls, and looks the host up
 * by name when it got no file.
 */
#include "policy/robots_check.h"

#include <algorithm>
#include <array>

#include "base/log.h"
#include "base/text.h"
#include "web/resolver.h"
#include "web/url.h"

namespace quovix {
namespace {

// A failed fetch and an unsuccessful status both give nothing, so callers cannot tell them apart.
std::optional<std::string> fetch_robots_txt(const Url& url, const NetworkAccess& access,
                                            const std::stop_token& stop) {
  constexpr GetLimits kLimits{.timeout = 5s, .max_body_bytes = 512'000, .truncate_body = true};
  auto response = guarded_get(url.origin() + "/robots.txt", access, kLimits, stop);
  if (!response) log::debug("Could not fetch robots.txt of {}: {}", url.origin(), response.error());
  if (!response || !response->ok()) return std::nullopt;
  // Half a rule would cover more than the whole one.
  if (response->truncated) response->body.resize(response->body.find_last_of("\r\n") + 1);
  return std::move(response->body);
}

}  // namespace

bool is_domain_bypassed(std::string_view url) {
  constexpr std::array<std::string_view, 5> kLabels{"gov", "mil", "gob", "gouv", "govt"};
  auto parsed = Url::parse(url);
  if (!parsed || !parsed->has_host()) return false;
  auto labels = split(*parsed->host, ".");
  return std::ranges::find_first_of(labels, kLabels) != labels.end();
}

RobotsCheckResult check_url_against_content(std::string_view url, std::string_view user_agent,
                                            std::string_view robots_txt) {
  auto parsed = Url::parse(url);
  if (!parsed || !parsed->is_http()) return RobotsCheckResult::NotCheckable;
  return RobotsRules(robots_txt, user_agent).allows(parsed->path_and_query())
             ? RobotsCheckResult::Allowed
             : RobotsCheckResult::Disallowed;
}

Preflight preflight_check(std::string_view url, const NetworkAccess& access, bool skip_robots_txt,
                          const std::stop_token& stop) {
  Preflight result;
  auto parsed = Url::parse(url);
  if (!parsed || !parsed->is_http()) return result;
  result.host = *parsed->host;

  if (!skip_robots_txt && !is_domain_bypassed(url))
    result.robots_txt = fetch_robots_txt(*parsed, access, stop);
  // A file that was fetched shows that the host can be reached, so the name look-up is left out.
  if (result.robots_txt) {
    if (!RobotsRules(*result.robots_txt, access.user_agent).allows(parsed->path_and_query()))
      result.verdict = PreflightVerdict::RobotsDisallowed;
    return result;
  }

  // A proxy resolves names itself, and may know some that this machine does not.
  if (access.proxy) return result;
  // A look-up that fails after a stop was requested says nothing about the host, so the verdict
  // stays Allowed.
  if (auto addresses = resolve_host(result.host, stop); !addresses && !stop.stop_requested()) {
    log::error("DNS resolution failed for {}: {}", result.host, addresses.error());
    result.verdict = PreflightVerdict::HostUnresolved;
  }
  return result;
}

RobotsGate::RobotsGate(NetworkAccess access, bool skip_robots_txt,
                       std::optional<Duration> crawl_delay_cap)
    : access_(std::move(access)),
      skip_robots_txt_(skip_robots_txt),
      crawl_delay_cap_(crawl_delay_cap) {}

bool RobotsGate::allows(std::string_view url, const std::stop_token& stop) {
  auto parsed = Url::parse(url);
  // A URL that does not parse is let through, since there is no origin whose rules could forbid
  // it.
  return !parsed || rules_for(url, stop).allows(parsed->path_and_query());
}

Duration RobotsGate::crawl_delay(std::string_view url, const std::stop_token& stop) {
  auto delay = rules_for(url, stop).crawl_delay().value_or(0ms);
  // Without a cap the delay is compared with itself. A delay of 10 s under a cap of 3 s gives 3 s.
  return std::min(delay, crawl_delay_cap_.value_or(delay));
}

// The reference stays valid while the gate lives, because a std::map does not move its elements
// when others are added.
const RobotsRules& RobotsGate::rules_for(std::string_view url, const std::stop_token& stop) {
  static const RobotsRules kAllowAll;
  auto parsed = Url::parse(url);
  if (skip_robots_txt_ || !parsed || !parsed->is_http() || is_domain_bypassed(url))
    return kAllowAll;

  auto origin = parsed->origin();
  if (auto known = rules_by_origin_.find(origin); known != rules_by_origin_.end())
    return known->second;
  auto text = fetch_robots_txt(*parsed, access_, stop);
  if (!text && stop.stop_requested()) return kAllowAll;  // Not an answer worth remembering.
  // Kept by host, not origin, so the http and https files of one host share an entry and the later
  // one stays.
  if (text) texts_[*parsed->host] = *text;
  // A missing file is stored as empty rules, so it is not asked for again.
  auto& rules = rules_by_origin_[origin] = RobotsRules(text.value_or(""), access_.user_agent);
  // An absent delay compares as less than zero seconds, so such hosts are not counted.
  if (rules.crawl_delay() > 0s) delayed_hosts_.insert(*parsed->host);
  return rules;
}

}  // namespace quovix
