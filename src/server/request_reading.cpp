/*
 * Reads render parameters from a request's query or JSON body, and gives either the record or a
 * finished refusal that a handler can return as it is. Posted and purge bodies share the size
 * limit and the check for repeated members, but differ in their status codes. The cache key is
 * derived here as well, so that rendering and purging agree on it.
 */
#include "server/request_reading.h"

#include "api/repeated_member.h"
#include "base/text.h"
#include "request/url_signing.h"
#include "web/mime.h"

namespace quovix {
namespace {

template <class... Args>
std::unexpected<http::Response> refuse(int status, fmt::format_string<Args...> format,
                                       Args&&... args) {
  return std::unexpected(
      http::Response::plain_text(status, fmt::format(format, std::forward<Args>(args)...)));
}

Readable<void> check_body_size(const http::Request& request) {
  // The limit is 2 MiB, or 2,097,152 bytes.
  if (request.body_exceeds(2 * 1024 * 1024))
    return refuse(413, "Failed to buffer the request body: length limit exceeded");
  return {};
}

bool is_json(const std::string& type) {
  // Accepts `application/ld+json`, for example, but not `text/json`. The comparison is exact, so
  // parameters such as a charset must be gone already.
  return type == "application/json" ||
         (type.starts_with("application/") && type.ends_with("+json"));
}

/// Of two members of one name, a proxy or a log may see the one that the record did not take.
Result<HttpRequestParams> read_body_params(std::string_view body, const Json& json) {
  if (auto name = first_repeated_member(body))
    return fail("duplicate field `{}`", ellipsize(*name, 100));
  return HttpRequestParams::from_json(json);
}

}  // namespace

Readable<HttpRequestParams> read_query_params(const http::Request& request) {
  auto params = HttpRequestParams::from_query(query_without_signing_params(request.query));
  if (!params) return refuse(400, "Invalid query parameters: {}", params.error());
  return std::move(*params);
}

Readable<HttpRequestParams> read_posted_params(const http::Request& request) {
  // A missing header becomes an empty type and is refused with 415, before the body is measured or
  // parsed.
  if (!is_json(mime_essence(request.header("content-type").value_or(""))))
    return refuse(415, "Expected request with `Content-Type: application/json`");
  QUOVIX_TRY(check_body_size(request));
  auto json = parse_json(request.body);
  if (!json) return refuse(400, "Failed to parse the request body as JSON: {}", json.error());
  auto params = read_body_params(request.body, *json);
  if (!params)
    return refuse(422, "Failed to deserialize the JSON body into the target type: {}",
                  params.error());
  return std::move(*params);
}

Readable<std::optional<HttpRequestParams>> read_purge_params(const http::Request& request) {
  QUOVIX_TRY(check_body_size(request));
  if (request.body.empty()) {
    // A query that holds only signing parameters counts as empty, which means a purge of
    // everything. With a body present, the query is not read here at all.
    if (query_without_signing_params(request.query).empty()) return std::nullopt;
    return read_query_params(request);
  }
  auto json = parse_json(request.body);
  // Syntax errors and unusable records both end in one 400, whereas a POST tells them apart as 400
  // and 422.
  auto params = json ? read_body_params(request.body, *json) : std::unexpected(json.error());
  if (!params) return refuse(400, "Invalid JSON body: {}", params.error());
  return std::move(*params);
}

std::string cache_key_for(const ServerCache& cache, const HttpRequestParams& params) {
  // The key comes from the record, not the request's text, so a GET, a POST and a DELETE with
  // equal records reach the same entry.
  return cache.key(dump_json(params.to_json()));
}

}  // namespace quovix
