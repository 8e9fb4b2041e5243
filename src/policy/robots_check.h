#pragma once

#include <map>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>

#include "policy/guarded_get.h"
#include "policy/robots_txt.h"

namespace quovix {

/// Whether robots.txt is never applied to the URL's host, as for government sites.
bool is_domain_bypassed(std::string_view url);

enum class RobotsCheckResult { Allowed, Disallowed, NotCheckable };

RobotsCheckResult check_url_against_content(std::string_view url, std::string_view user_agent,
                                            std::string_view robots_txt);

enum class PreflightVerdict { Allowed, RobotsDisallowed, HostUnresolved };

struct Preflight {
  PreflightVerdict verdict = PreflightVerdict::Allowed;
  std::string host;
  std::optional<std::string> robots_txt;  ///< The host's, when it was fetched.
};

/// Asks, before a page is loaded, whether robots.txt permits it and its host resolves. Blocks for
/// up to five seconds and a name look-up, so it needs a thread of its own.
Preflight preflight_check(std::string_view url, const NetworkAccess& access, bool skip_robots_txt,
                          const std::stop_token& stop);

/// The robots.txt policy of one crawl. Fetches each origin's file once; a file that is missing
/// or cannot be reached allows everything. For one thread at a time.
class RobotsGate {
 public:
  RobotsGate(NetworkAccess access, bool skip_robots_txt, std::optional<Duration> crawl_delay_cap);

  /// Both block while they fetch a file not yet seen.
  bool allows(std::string_view url, const std::stop_token& stop);
  Duration crawl_delay(std::string_view url, const std::stop_token& stop);

  /// The files fetched so far, by host.
  const std::map<std::string, std::string>& robots_texts() const { return texts_; }

  /// How many of the hosts seen so far ask for a delay between requests.
  std::size_t hosts_with_crawl_delay() const { return delayed_hosts_.size(); }

 private:
  const RobotsRules& rules_for(std::string_view url, const std::stop_token& stop);

  NetworkAccess access_;
  bool skip_robots_txt_;
  std::optional<Duration> crawl_delay_cap_;
  std::map<std::string, RobotsRules> rules_by_origin_;
  std::map<std::string, std::string> texts_;
  std::set<std::string> delayed_hosts_;
};

}  // namespace quovix
