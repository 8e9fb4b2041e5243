#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "engine/network.h"
#include "policy/adblock_engine.h"
#include "recording/block_reason.h"
#include "web/ip_filter.h"
#include "web/url_allowlist.h"

namespace quovix {

struct RenderRequest;

/// Decides which requests of a render may be sent. Safe to call from any thread.
class RequestGate {
 public:
  /// Gets nothing when the request is allowed.
  using OnDecision = std::move_only_function<void(std::optional<BlockReason>)>;

  /// `adblock` may be null.
  RequestGate(const RenderRequest& request, IpFilter ip_filter,
              std::shared_ptr<const AdblockEngine> adblock);

  /// Applies the IP filter, the sandbox of a local page, the ad-block rules and, to a top-level
  /// navigation, the navigator's boundary and robots.txt; the first to object gives the reason.
  /// It never waits for a name server: `on_decision` may run at once, or later on another thread.
  void check(const std::string& url, engine::ResourceType type, OnDecision on_decision) const;

  /// The IP filter and the ad-block rules alone, for the page itself.
  void check_initial_url(OnDecision on_decision) const;

  /// Navigations to a host whose robots.txt was not given here are allowed.
  void cache_robots_content(std::string_view host, std::string robots_txt);

  /// The navigator's boundary holds only during a session.
  void set_in_navigator_session(bool in_session) { in_navigator_session_ = in_session; }
  bool in_navigator_session() const { return in_navigator_session_; }

  bool honours_robots_txt(std::string_view url) const;

  const IpFilter& ip_filter() const { return *ip_filter_; }

 private:
  void check_ip_filter(const std::string& url, std::optional<BlockReason> otherwise,
                       OnDecision on_decision) const;
  std::optional<BlockReason> check_file_sandbox(const std::string& url) const;
  std::optional<BlockReason> check_adblock(const std::string& url, engine::ResourceType type) const;
  std::optional<BlockReason> check_navigator_boundary(const std::string& url) const;
  std::optional<BlockReason> check_robots_for_url(const std::string& url) const;

  const std::string page_url_;
  const std::optional<fs::path> page_path_;
  const std::optional<fs::path> local_directory_;
  /// The page is read from a file that its URL does not name, and has no directory to read from.
  const bool page_stands_alone_;
  const std::string user_agent_;
  const bool skip_robots_txt_;
  const std::optional<UrlAllowList> navigator_allowlist_;
  const std::shared_ptr<const IpFilter> ip_filter_;
  const std::shared_ptr<const AdblockEngine> adblock_;

  std::atomic<bool> in_navigator_session_ = false;
  mutable std::mutex robots_mutex_;
  std::map<std::string, std::string> robots_by_host_;
};

}  // namespace quovix
