/*
 * Rules on requests by running a chain of checks, each giving a reason to block or nothing.
 * `check` stops looking for a reason at the first one found, then hands it to `check_ip_filter`,
 * which makes the last decision and calls back. The rules are fixed at construction; what changes
 * later is the session flag, which is atomic, and the robots.txt texts, which are guarded by
 * `robots_mutex_`.
 */
#include "recording/request_gate.h"

#include <algorithm>

#include "base/log.h"
#include "base/text.h"
#include "policy/robots_check.h"
#include "request/render_request.h"
#include "web/resolver.h"
#include "web/url.h"
#include "web/url_helpers.h"

namespace quovix {
namespace {

using engine::ResourceType;

constexpr std::pair<ResourceType, std::string_view> kAdblockTypes[] = {
    {ResourceType::MainFrame, "document"},
    {ResourceType::PopUp, "document"},
    {ResourceType::SubFrame, "sub_frame"},
    {ResourceType::Stylesheet, "stylesheet"},
    {ResourceType::Script, "script"},
    {ResourceType::Image, "image"},
    {ResourceType::Font, "font"},
    {ResourceType::Media, "media"},
    {ResourceType::Xhr, "xhr"},
    {ResourceType::Ping, "ping"},
};

// Types that the table does not list, and so have no name of their own, fall under "other".
std::string_view adblock_type(ResourceType type) {
  for (const auto& [known, name] : kAdblockTypes) {
    if (known == type) return name;
  }
  return "other";
}

bool is_file_url(std::string_view url) { return starts_with_ignore_case(url, "file:"); }

/// A missing file is judged by the directory that it would be in: /proc/self leads the browser to
/// files that this process does not see there.
bool may_read(const fs::path& sandbox, fs::path file) {
  std::error_code error;
  // symlink_status does not follow links, so a dangling link counts as present; `canonical` then
  // fails on it and the read is refused. For a missing /a/b/x/y.png the walk stops at /a/b if x is
  // missing too.
  while (file.has_relative_path() &&
         fs::symlink_status(file, error).type() == fs::file_type::not_found)
    file = file.parent_path();
  const auto real_sandbox = fs::canonical(sandbox, error);
  if (error) return false;
  const auto real_file = fs::canonical(file, error);
  // Paths are compared part by part after links and ".." are resolved, so /a/bc is not inside
  // /a/b, though the text begins the same.
  return !error && std::ranges::mismatch(real_sandbox, real_file).in1 == real_sandbox.end();
}

}  // namespace

RequestGate::RequestGate(const RenderRequest& request, IpFilter ip_filter,
                         std::shared_ptr<const AdblockEngine> adblock)
    : page_url_(request.url),
      page_path_(file_url_path(request.url)),
      local_directory_(request.local_directory),
      page_stands_alone_(request.page_file.has_value()),
      user_agent_(request.user_agent),
      skip_robots_txt_(request.skip_robots_txt),
      navigator_allowlist_(request.navigator_allowlist),
      ip_filter_(std::make_shared<const IpFilter>(std::move(ip_filter))),
      adblock_(std::move(adblock)) {}

void RequestGate::check(const std::string& url, ResourceType type, OnDecision on_decision) const {
  const bool top_level = type == ResourceType::MainFrame || type == ResourceType::PopUp;
  auto reason = check_file_sandbox(url);
  if (!reason) reason = check_adblock(url, type);
  if (!reason && top_level) reason = check_navigator_boundary(url);
  if (!reason && top_level) reason = check_robots_for_url(url);
  // Runs even when a reason has been found, because a blocked address replaces that reason.
  check_ip_filter(url, std::move(reason), std::move(on_decision));
}

void RequestGate::check_initial_url(OnDecision on_decision) const {
  check_ip_filter(page_url_, check_adblock(page_url_, ResourceType::MainFrame),
                  std::move(on_decision));
}

void RequestGate::cache_robots_content(std::string_view host, std::string robots_txt) {
  std::scoped_lock lock(robots_mutex_);
  robots_by_host_[ascii_lower(host)] = std::move(robots_txt);
}

bool RequestGate::honours_robots_txt(std::string_view url) const {
  return !skip_robots_txt_ && !is_domain_bypassed(url);
}

void RequestGate::check_ip_filter(const std::string& url, std::optional<BlockReason> otherwise,
                                  OnDecision on_decision) const {
  // With no active filter, or no host to look up, the callback runs before this returns.
  if (!ip_filter_->is_active()) return on_decision(std::move(otherwise));
  const auto parsed = Url::parse(url);
  if (!parsed || !parsed->has_host()) return on_decision(std::move(otherwise));

  // A name that does not resolve is left for the browser to fail on.
  resolve_host_async(
      *parsed->host, [filter = ip_filter_, url, reason = std::move(otherwise),
                      on_decision = std::move(on_decision)](Resolution found) mutable {
        if (const auto blocked = found ? filter->first_blocked(*found) : std::nullopt) {
          reason = BlockReason{BlockReason::IpBlocked{*blocked}};
          log::warn("Blocked request due to IP filter url={} reason={}", url, *reason);
        }
        on_decision(std::move(reason));
      });
}

std::optional<BlockReason> RequestGate::check_file_sandbox(const std::string& url) const {
  if (!page_path_ || !is_file_url(url)) return std::nullopt;
  const auto file = file_url_path(url);
  // A page that stands alone is its own sandbox: only its own URL is read from its file, and any
  // other spelling of it would be read from the disk.
  const auto sandbox =
      page_stands_alone_ ? *page_path_ : local_directory_.value_or(page_path_->parent_path());
  // What we cannot turn into a path, the browser may still find on disk.
  const bool allowed = page_stands_alone_
                           ? url == page_url_
                           : file && (file == page_path_ || may_read(sandbox, *file));
  if (allowed) return std::nullopt;

  BlockReason reason{BlockReason::FilePathTraversal{sandbox, file.value_or(url)}};
  log::warn("Blocked request due to file path traversal url={} reason={}", url, reason);
  return reason;
}

std::optional<BlockReason> RequestGate::check_adblock(const std::string& url,
                                                      ResourceType type) const {
  if (!adblock_ || !adblock_->check_blocked(url, page_url_, adblock_type(type)))
    return std::nullopt;
  return BlockReason{BlockReason::Adblock{url}};
}

std::optional<BlockReason> RequestGate::check_navigator_boundary(const std::string& url) const {
  // A request is refused here only if a session is on, an allowlist was given and the list does
  // not admit the URL.
  if (!in_navigator_session_ || !navigator_allowlist_ || navigator_allowlist_->allows(url)) {
    return std::nullopt;
  }
  return BlockReason{BlockReason::CrossBoundaryNavigation{navigator_allowlist_->patterns(), url}};
}

std::optional<BlockReason> RequestGate::check_robots_for_url(const std::string& url) const {
  const auto parsed = Url::parse(url);
  if (!parsed || !parsed->has_host() || !honours_robots_txt(url)) return std::nullopt;
  // Held until the match is done, because the text is read in place and `cache_robots_content`
  // could replace it meanwhile.
  std::scoped_lock lock(robots_mutex_);
  const auto robots = robots_by_host_.find(*parsed->host);
  if (robots == robots_by_host_.end() ||
      check_url_against_content(url, user_agent_, robots->second) !=
          RobotsCheckResult::Disallowed) {
    return std::nullopt;
  }
  return BlockReason{BlockReason::RobotsDisallowed{}};
}

}  // namespace quovix
