/*
 * Turns one correlated request and its response into a HAR entry and passes it to a sink in
 * pieces. Helpers build the request, response and timings as JSON, put a mark where a body
 * belongs, and append each marked body to a shared list. The dumped JSON is then cut at the marks
 * and body n is streamed into gap n, so the list must keep the order that the marks have in the
 * text. A body that cannot be used gets neither a mark nor a place in the list, and a warning is
 * logged.
 */
#include "archive/har_entry.h"

#include <algorithm>

#include "archive/body_text.h"
#include "archive/dates.h"
#include "base/json.h"
#include "base/log.h"
#include "base/text.h"
#include "web/cookie.h"
#include "web/percent_encoding.h"
#include "web/url.h"

namespace quovix {
namespace {

constexpr std::string_view kDefaultHttpVersion = "HTTP/1.1";

/// An entry is built as JSON with each body standing in as this text, and the bodies are streamed
/// in its place. Nothing else can look like the marked member: a quote inside a string is escaped.
constexpr std::string_view kBodyMark{"\0", 1};
// The entry is split at this text, so it has to match what `dump_json` makes of a `text` member
// holding `kBodyMark`, down to the escape and the lack of a space after the colon.
constexpr std::string_view kMarkedMember = R"("text":"\u0000")";

// Points into the event being written, which must therefore outlive the list.
struct EmbeddedBody {
  const BodyRef* body;
  BodyEncoding encoding;
};

Json name_value_list(const std::vector<std::pair<std::string, std::string>>& pairs) {
  Json list = Json::array();
  for (const auto& [name, value] : pairs) list.push_back({{"name", name}, {"value", value}});
  return list;
}

// Counts each header as a line with its separator and line break: "age: 60" is 3 + 2 + 4 = 9
// bytes.
size_t headers_size(const HttpHeaders& headers) {
  constexpr size_t kPunctuation = std::string_view(": \r\n").size();
  size_t size = 0;
  for (const auto& [name, value] : headers) size += name.size() + value.size() + kPunctuation;
  return size;
}

// Cuts the parameters off, so "text/html; charset=utf-8" gives "text/html". Without a semicolon
// `find` gives npos and the whole value stays; without the header the result is empty.
std::string_view get_mime_type(const HttpHeaders& headers) {
  const auto value = find_header(headers, "content-type").value_or("");
  return trim(value.substr(0, value.find(';')));
}

// One Cookie header can hold several pairs, so "a=1; b=2" gives two cookies. Pieces that do not
// parse are dropped.
Json request_cookies(const HttpHeaders& headers) {
  Json cookies = Json::array();
  for (const auto& [name, value] : headers) {
    if (!equals_ignore_case(name, "cookie")) continue;
    for (auto piece : split(value, ";")) {
      const auto cookie = parse_cookie(trim(piece));
      if (cookie) cookies.push_back({{"name", cookie->name}, {"value", cookie->value}});
    }
  }
  return cookies;
}

Json describe_cookie(const Cookie& cookie) {
  Json json = {{"name", cookie.name}, {"value", cookie.value}};
  if (cookie.path) json["path"] = *cookie.path;
  if (cookie.domain) json["domain"] = *cookie.domain;
  if (cookie.expires) json["expires"] = format_with_offset(from_unix_seconds(*cookie.expires));
  if (cookie.http_only) json["httpOnly"] = true;
  if (cookie.secure) json["secure"] = true;
  return json;
}

// A Set-Cookie value is one cookie whose semicolons set off attributes, so unlike a Cookie header
// it is not split.
Json response_cookies(const HttpHeaders& headers) {
  Json cookies = Json::array();
  for (const auto& [name, value] : headers) {
    if (!equals_ignore_case(name, "set-cookie")) continue;
    if (const auto cookie = parse_cookie(value)) cookies.push_back(describe_cookie(*cookie));
  }
  return cookies;
}

// A URL that does not parse, or has no query, gives an empty list.
Json query_string(const std::string& url) {
  const auto parsed = Url::parse(url);
  return name_value_list(parsed && parsed->query ? parse_form(*parsed->query) : FormPairs());
}

Json describe_request(const RequestStartEvent& start, std::vector<EmbeddedBody>& bodies) {
  Json request = {{"method", start.method},
                  {"url", start.url},
                  {"httpVersion", kDefaultHttpVersion},
                  {"cookies", request_cookies(start.headers)},
                  {"headers", name_value_list(start.headers)},
                  {"queryString", query_string(start.url)}};
  if (start.body) {
    request["postData"] = {{"mimeType", get_mime_type(start.headers)}};
    // The mark and the list entry are added together or not at all; one without the other would
    // put later bodies into the wrong gap.
    if (const auto intact = start.body->verify()) {
      request["postData"]["text"] = kBodyMark;
      bodies.push_back({&*start.body, BodyEncoding::Text});
    } else {
      log::warn("HAR omitting request body text: {} url={}", intact.error(), start.url);
    }
  }
  request["headersSize"] = headers_size(start.headers);
  // A page that was refused before it was asked for has no request to measure.
  request["bodySize"] = start.request_id ? Json(start.body_size) : Json(-1);
  return request;
}

Json describe_content(const RequestCompleteEvent& completion, std::vector<EmbeddedBody>& bodies) {
  Json content = {{"size", completion.bytes_received},
                  {"mimeType", completion.content_type.value_or(
                                   std::string(get_mime_type(completion.headers)))}};
  if (completion.body) {
    if (const auto encoding = lossless_encoding(*completion.body)) {
      content["text"] = kBodyMark;
      if (*encoding == BodyEncoding::Base64) content["encoding"] = "base64";
      bodies.push_back({&*completion.body, *encoding});
    } else {
      log::warn("HAR omitting response body text: {} url={}", encoding.error(), completion.url);
    }
  }
  // Truncation is tested first, so a body that is both truncated and incomplete gets the comment
  // about the size limit.
  if (completion.body && completion.body->truncated) {
    content["comment"] = "Body truncated due to size limit";
  } else if (completion.body_incomplete) {
    content["comment"] = "Body was not captured whole";
  }
  return content;
}

Json describe_response(const RequestCompleteEvent& completion,
                       const std::optional<PerformanceResourceTiming>& timing,
                       std::vector<EmbeddedBody>& bodies) {
  const auto version = timing ? timing->http_version() : std::nullopt;
  Json response = {{"status", completion.http_status},
                   {"statusText", status_phrase(completion)},
                   {"httpVersion", version.value_or(std::string(kDefaultHttpVersion))},
                   {"cookies", response_cookies(completion.headers)},
                   {"headers", name_value_list(completion.headers)},
                   {"content", describe_content(completion, bodies)}};
  // HAR readers require the member, and take an empty one for a response that leads nowhere.
  response["redirectURL"] = find_header(completion.headers, "location").value_or("");
  response["headersSize"] = headers_size(completion.headers);
  response["bodySize"] = completion.bytes_received;
  return response;
}

Json missing_response() {
  return {{"status", 0},
          {"statusText", "Blocked"},
          {"httpVersion", kDefaultHttpVersion},
          {"cookies", Json::array()},
          {"headers", Json::array()},
          {"content", {{"size", 0}, {"mimeType", ""}}},
          {"redirectURL", ""},
          {"headersSize", -1},
          {"bodySize", -1},
          {"comment", "Request was blocked or never completed"}};
}

/// The phases of a request in milliseconds, as a HAR reader takes them: the TLS handshake is also
/// part of the connection, and is -1 when there was none.
Json describe_timings(const PerformanceResourceTiming& timing) {
  // A zero on either side means that the browser did not report that moment, so the phase counts
  // as 0 instead of a huge span measured from the time origin.
  const auto span = [](double from, double to) {
    return from > 0 && to > 0 ? std::max(0.0, to - from) : 0.0;
  };
  const bool was_fetched = timing.fetch_start > 0 && timing.start_time >= 0;
  // Blocked time runs until the name lookup, or until the fetch when no lookup was reported: start
  // 10, fetch 12 and lookup 15 give 5, and without the lookup 2.
  const double blocked =
      (timing.domain_lookup_start > 0 ? timing.domain_lookup_start : timing.fetch_start) -
      timing.start_time;
  const bool used_tls = timing.secure_connection_start > 0;
  // Another origin that does not allow its timing to be read shows only when the fetch began and
  // ended. That whole span is counted as waiting, or the time would leave the fetch out.
  const bool withheld = timing.request_start == 0 && timing.response_start == 0;
  const double wait = withheld ? span(timing.fetch_start, timing.response_end)
                               : span(timing.request_start, timing.response_start);
  return {{"blocked", was_fetched ? std::max(0.0, blocked) : 0.0},
          {"dns", span(timing.domain_lookup_start, timing.domain_lookup_end)},
          {"connect", span(timing.connect_start, timing.connect_end)},
          {"send", 0.0},
          {"wait", wait},
          {"receive", span(timing.response_start, timing.response_end)},
          {"ssl", used_tls ? span(timing.secure_connection_start, timing.connect_end) : -1.0}};
}

/// The whole of an entry's time: its phases that apply, the handshake counted within the
/// connection.
double total_time(const Json& timings) {
  double total = 0;
  // Skips -1 and the handshake, which `connect` already holds: blocked 5, connect 30, ssl 20, wait
  // 50 and receive 15 make 100, not 120.
  for (const auto& [name, value] : timings.items())
    if (name != "ssl" && value.get<double>() > 0) total += value.get<double>();
  return total;
}

}  // namespace

Result<> write_har_entry(const CorrelatedEvent& event,
                         const std::optional<PerformanceResourceTiming>& timing,
                         const ByteSink& sink) {
  const auto& [start, completion] = event;
  const double duration =
      completion && completion->duration ? to_milliseconds(*completion->duration) : 0;
  // Without a timing entry the measured duration all goes to waiting; a missing duration counts as
  // 0 and a negative one is raised to 0.
  Json timings = timing ? describe_timings(*timing)
                        : Json{{"send", 0.0}, {"wait", std::max(0.0, duration)}, {"receive", 0.0}};
  std::vector<EmbeddedBody> bodies;
  // Braced lists are evaluated from left to right, and two things rely on it: the total is taken
  // before `timings` is moved from, and the request's body joins `bodies` before the response's.
  const auto entry =
      dump_json({{"startedDateTime", format_with_offset(start.started_date_time)},
                 {"time", total_time(timings)},
                 {"request", describe_request(start, bodies)},
                 {"response",
                  completion ? describe_response(*completion, timing, bodies) : missing_response()},
                 {"cache", Json::object()},
                 {"timings", std::move(timings)}});

  // The split takes the marked members out, so two bodies leave three pieces, and the `text` key
  // is written anew before each body. With no bodies the single piece is the whole entry.
  const auto pieces = split(entry, kMarkedMember);
  for (size_t i = 0; i < bodies.size(); ++i) {
    QUOVIX_TRY(sink(fmt::format(R"({}"text":)", pieces[i])));
    QUOVIX_TRY(write_json_string(*bodies[i].body, bodies[i].encoding, sink));
  }
  return sink(pieces.back());
}

}  // namespace quovix
