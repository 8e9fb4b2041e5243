/*
 * Feeds a crawl its URLs in the order found, which makes it breadth first. Seeds skip the filter
 * and set the scope that links are judged by; both pass through add, which drops fragments'
 * duplicates.
 */
#include "crawl/frontier.h"

#include "web/url.h"
#include "web/url_helpers.h"

namespace quovix {

Frontier::Frontier(std::span<const std::string> seeds, UrlFollowFilter filter, uint32_t link_depth)
    : filter_(std::move(filter)), link_depth_(link_depth) {
  for (const auto& seed : seeds) {
    if (auto key = crawl_scope_key(seed)) scope_keys_.insert(std::move(*key));
    add(without_fragment(seed), 0);
  }
}

void Frontier::add_link(const Entry& page, std::string_view link) {
  if (auto url = Url::parse(link); !url || !url->is_http()) return;
  auto url = without_fragment(link);
  auto key = crawl_scope_key(url);
  if (filter_.admits(url, key && scope_keys_.contains(*key))) add(std::move(url), page.depth + 1);
}

void Frontier::mark_visited(std::string_view url) { redirected_to_.insert(without_fragment(url)); }

void Frontier::add(std::string url, uint32_t depth) {
  // The cap counts every URL ever queued, not those waiting.
  if (seen_.size() < kMaxUrls && seen_.insert(url).second)
    queue_.push_back({std::move(url), depth});
}

std::optional<Frontier::Entry> Frontier::next() {
  while (!queue_.empty()) {
    auto entry = std::move(queue_.front());
    queue_.pop_front();
    // Checked on leaving the queue, as a redirect may reach a URL already waiting.
    if (!redirected_to_.contains(entry.url)) return entry;
  }
  return std::nullopt;
}

}  // namespace quovix
