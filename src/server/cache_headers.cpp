/*
 * Answers conditional requests from a cached entry and writes the caching headers of a response.
 * `is_not_modified` compares what the client sends back with the ETag and date that
 * `apply_cache_headers` sent earlier, so both must format them alike. `keep_private` rewrites the
 * Cache-Control already set, and therefore has to come after `apply_cache_headers`.
 */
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
  // A readable If-None-Match decides alone, even when no tag matches; one with bytes from 0x7f up
  // is passed over for the date.
  if (tags && std::ranges::all_of(*tags, [](unsigned char c) { return c < 0x7f; })) {
    return trim(*tags) == "*" || std::ranges::any_of(split(*tags, ","), [&](std::string_view tag) {
             return trim(tag) == quoted_etag(entry);
           });
  }
  auto since = parse_http_date(trim(request.header("if-modified-since").value_or("")));
  // HTTP dates carry no fractions: an entry made at 10.7 s is sent as 10 and must still match when
  // 10 comes back.
  return since && unix_seconds(*since) >= unix_seconds(entry.created_at);
}

void apply_cache_headers(http::Response& response, const CachedEntry& entry, Duration ttl,
                         std::optional<Duration> age) {
  auto age_seconds = whole_seconds(age.value_or(0s));
  // With a `ttl` of 60 s, an age of 45 leaves 15, and an age of 90 leaves 0 rather than a negative
  // number.
  auto max_age = std::max<std::int64_t>(whole_seconds(ttl) - age_seconds, 0);
  response.add_header("Cache-Control", fmt::format("public, max-age={}", max_age));
  response.add_header("Last-Modified", format_http_date(entry.created_at));
  if (!entry.etag.empty()) response.add_header("ETag", quoted_etag(entry));
  if (age) response.add_header("Age", std::to_string(age_seconds));
}

void keep_private(http::Response& response) {
  auto field = std::ranges::find_if(response.headers, [](const auto& header) {
    return equals_ignore_case(header.first, "Cache-Control");
  });
  if (field == response.headers.end()) return response.add_header("Cache-Control", "private");
  // Turns "public, max-age=60" into "private, max-age=60"; the other directives keep their order.
  std::vector<std::string_view> directives{"private"};
  for (auto directive : split(field->second, ","))
    if (!equals_ignore_case(trim(directive), "public") &&
        !equals_ignore_case(trim(directive), "private"))
      directives.push_back(trim(directive));
  field->second = join(directives, ", ");
}

}  // namespace quovix
