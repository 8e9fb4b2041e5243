#pragma once

#include <memory>
#include <stop_token>
#include <string_view>

#include "policy/adblock_engine.h"
#include "policy/robots_check.h"
#include "web/url_allowlist.h"

namespace quovix {

/// Decides which URLs a crawl may visit. For one thread at a time.
struct CaptureUrlGate {
  /// Whether `url` is an http(s) URL that passes the globs, ad blocking and robots.txt.
  /// A sitemap's entries are all `in_scope`. May block to fetch robots.txt.
  bool admits(std::string_view url, bool in_scope, const std::stop_token& stop);

  UrlFollowFilter filter;
  RobotsGate robots;
  std::shared_ptr<const AdblockEngine> adblock;  ///< May be null.
};

}  // namespace quovix
