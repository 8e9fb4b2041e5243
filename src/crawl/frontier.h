#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_set>

#include "web/url_allowlist.h"

namespace quovix {

/// The pages that a crawl has yet to visit: breadth first, and each URL once.
class Frontier {
 public:
  struct Entry {
    std::string url;
    uint32_t depth = 0;
  };

  static constexpr size_t kMaxUrls = 50'000;

  /// The seeds' sites are the crawl's scope. Links are followed to `link_depth` hops from them.
  Frontier(std::span<const std::string> seeds, UrlFollowFilter filter, uint32_t link_depth);

  bool follows_links_of(const Entry& page) const { return page.depth < link_depth_; }
  /// Takes an http(s) link of `page` that is in scope, or allowed, and new.
  void add_link(const Entry& page, std::string_view link);
  /// For a URL that a redirect has led to.
  void mark_visited(std::string_view url);

  std::optional<Entry> next();
  size_t waiting() const { return queue_.size(); }

 private:
  void add(std::string url, uint32_t depth);

  UrlFollowFilter filter_;
  uint32_t link_depth_;
  std::set<std::string> scope_keys_;
  std::unordered_set<std::string> seen_;
  std::unordered_set<std::string> redirected_to_;
  std::deque<Entry> queue_;
};

}  // namespace quovix
