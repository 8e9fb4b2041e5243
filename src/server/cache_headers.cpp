#include "server/cache_headers.h"

#include <algorithm>

#include "base/text.h"

namespace quovix {
namespace {

std::string quoted_etag(const CachedEntry& entry) { return '"' + entry.etag + '"'; }

std::int64_t whole_seconds(Duration duration) { return std::max<std::int64_t>(duration / 1s, 0); }

}  // namespace

bool is_not_modified(const http::Request& request, const CachedEntry& entry) {
  auto tags = request.header("if-none-match");
  if (tags && std::ranges::all_of(*tags, [](unsigned char c) { return c < 0x7f; })) {
    return trim(*tags) == "*" || std::ranges::any_of(split(*tags, ","), [&](std::string_view tag) {
             return trim(tag) == quoted_etag(entry);
           });
  }
  auto since = parse_http_date(trim(request.header("if-modified-since").value_or("")));
  return since && unix_seconds(*since) >= unix_seconds(entry.created_at);
}

void apply_cache_headers(http::Response& response, const CachedEntry& entry, Duration ttl,
                         std::optional<Duration> age, CacheScope scope) {
  auto age_seconds = whole_seconds(age.value_or(0s));
  auto max_age = std::max<std::int64_t>(whole_seconds(ttl) - age_seconds, 0);
  auto visibility = scope == CacheScope::Shared ? "public" : "private";
  response.add_header("Cache-Control", fmt::format("{}, max-age={}", visibility, max_age));
  response.add_header("Last-Modified", format_http_date(entry.created_at));
  if (!entry.etag.empty()) response.add_header("ETag", quoted_etag(entry));
  if (age) response.add_header("Age", std::to_string(age_seconds));
}

}  // namespace quovix
