/*
 * Carries the requests of the provider clients and turns the answers into checked JSON or a list
 * of names. `create` settles the address, headers, limits, address filter and secrets once, in a
 * prototype request that `send` copies for each call, so calls leave no state behind. `post` and
 * `list` both go through `send`, check the status and then decode by a shape. What the service
 * said passes through `quote` before it enters their errors.
 */
#include "llm/chat_service.h"

#include <algorithm>
#include <functional>

#include "base/json.h"
#include "base/number.h"
#include "base/product.h"
#include "base/text.h"

namespace quovix {
namespace {

constexpr int kMaxRedirects = 10;
// 64 MiB, or 67,108,864 bytes.
constexpr size_t kMaxAnswerBytes = size_t{64} * 1024 * 1024;

}  // namespace

// The schema is built into the program, so one that fails to parse or compile is a programming
// mistake and is not reported as a `Result`.
AnswerShape::AnswerShape(std::string_view schema)
    : AnswerShape(json_schema::Validator::compile(parse_json(schema).value()).value()) {}

Result<Json> AnswerShape::decode(std::string_view body) const {
  // Tells the parser which repeated names matter: those that the schema knows at that path.
  const auto named = [&](std::span<const std::string> path, std::string_view name) {
    return validator_.names(path, name);
  };
  QUOVIX_TRY_ASSIGN(auto answer, parse_json_finding_repeats(body, named));
  // Looked at before the schema, which sees one value per name and could not tell that there were
  // two. A repeat with the path {"usage"} is reported at /usage.
  if (const auto& repeat = answer.repeat)
    return fail("duplicate field `{}` at /{}", repeat->name, join(repeat->path, "/"));
  const auto errors = validator_.validate(answer.value);
  if (!errors.empty()) return fail("{}", errors.front());
  // A member of a local is not moved implicitly, so without the move the whole answer would be
  // copied.
  return std::move(answer.value);
}

Result<ChatService> ChatService::create(const ChatClientOptions& options, std::string base_url,
                                        HttpHeaders own_headers) {
  ChatService service;
  FetchRequest& request = service.prototype_;
  request.url = std::move(base_url);
  // These go in before the connection's headers, which is what lets them win in the loop below.
  request.headers = std::move(own_headers);
  request.max_redirects = kMaxRedirects;
  request.max_body_bytes = kMaxAnswerBytes;
  if (options.connection.passes_ip_filter && options.ip_filter.is_active()) {
    // The filter is captured by copy, since the service outlives the call and `options` may not.
    // The result is negated because the callback says what is allowed, while the filter says what
    // is blocked.
    request.allow_address = [filter = options.ip_filter](const IpAddress& address) {
      return !filter.is_blocked(address);
    };
  }

  // However short, a secret is never shown, even at the cost of a garbled message.
  service.secrets_.add(options.connection.api_key.value_or(""), std::string(kFiltered));
  for (const auto& [name, value] : options.connection.headers) {
    if (!is_valid_header_name(name)) return fail("invalid header name: {}", name);
    if (!is_valid_header_value(value)) return fail("invalid value for header {}", name);
    if (!find_header(request.headers, name)) request.headers.emplace_back(name, value);
    // Masked even if the header lost to another of its name and is not sent.
    service.secrets_.add(value, std::string(kFiltered));
  }
  return service;
}

Result<FetchResponse> ChatService::send(std::string_view path, const Json* body,
                                        std::span<const ChatTurn> turns,
                                        const std::stop_token& stop) const {
  FetchRequest request = prototype_;
  request.url += path;
  // `create` checked the connection's headers but not the provider's own, among which is the API
  // key. The error gives the header's name and leaves out its value.
  for (const auto& [name, value] : request.headers)
    if (!is_valid_header_value(value)) return fail("invalid value for header {}", name);
  if (body != nullptr) {
    // A connection may bring its own Content-Type in any letter case; it gives way here, or the
    // request would carry two. A GET keeps it.
    std::erase_if(request.headers, [](const auto& field) {
      return equals_ignore_case(field.first, "Content-Type");
    });
    request.headers.emplace_back("Content-Type", "application/json");
    // Placeholder n takes entry n, so images are listed too, although no placeholder refers to
    // them. Leaving them out would shift the texts that follow. The entries are views, so the
    // turns must live until the body is written.
    std::vector<std::string_view> texts;
    for (const ChatTurn& turn : turns) texts.push_back(turn.content);
    request.body = dump_json(*body, texts);
  }

  auto response = fetch(std::move(request), stop);
  if (!response) return fail("{}", response.error());
  return std::move(*response);
}

Result<Json> ChatService::post(std::string_view title, std::string_view path, const Json& body,
                               std::span<const ChatTurn> turns, const AnswerShape& shape,
                               const std::stop_token& stop) const {
  const auto response = send(path, &body, turns, stop);
  if (!response) return fail("{} request failed: {}", title, response.error());
  // The body of a refusal need not have the answer's shape, so it is quoted and not decoded.
  if (!response->ok())
    return fail("{} returned HTTP {}: {}", title, status_text(response->status),
                quote(response->body));
  auto answer = shape.decode(response->body);
  if (!answer) return fail("failed to decode {} response: {}", title, quote(answer.error()));
  return answer;
}

// Members are initialized in the order of their declaration, so `shape_` must stay declared after
// the two keys that it reads. For "data" and "id" the schema asks that `data`, if present, be an
// array. The empty schema of `id` accepts any type, but naming it there makes a repeated `id` an
// error.
ListShape::ListShape(std::string list_key, std::string name_key)
    : list_key_(std::move(list_key)),
      name_key_(std::move(name_key)),
      shape_(json_schema::Validator::compile(
                 {{"type", "object"},
                  {"properties",
                   {{list_key_,
                     {{"type", "array"},
                      {"items", {{"properties", {{name_key_, Json::object()}}}}}}}}}})
                 .value()) {}

Result<std::vector<std::string>> ChatService::list(std::string_view path, const ListShape& shape,
                                                   const std::stop_token& stop) const {
  QUOVIX_TRY_ASSIGN(const auto response, send(path, nullptr, {}, stop));
  if (!response.ok())
    return fail("HTTP {}: {}", status_text(response.status), quote(response.body));
  const auto answer = shape.shape_.decode(response.body);
  if (!answer) return fail("error decoding response body: {}", quote(answer.error()));

  std::vector<std::string> names;
  for (const Json& entry : elements(member(*answer, shape.list_key_))) {
    auto name = as_string(member(entry, shape.name_key_));
    // One entry without a usable name fails the whole list, so that it does not come out shorter
    // unnoticed.
    if (!name) return fail("error decoding response body: missing field `{}`", shape.name_key_);
    names.push_back(std::move(*name));
  }
  return names;
}

// The text is made valid UTF-8 first, so the mask works on the same text that is shown.
std::string ChatService::quote(std::string_view text) const {
  return secrets_.apply(to_valid_utf8(text));
}

std::string status_text(int status) {
  // A status without a known phrase still gives a full message: 599 reads "599 <unknown status
  // code>".
  const std::string_view phrase = reason_phrase(status);
  return fmt::format("{} {}", status, phrase.empty() ? "<unknown status code>" : phrase);
}

Result<std::string> require_api_key(const ConnectionString& connection, std::string_view title) {
  if (!connection.api_key) return fail("missing API key for {}", title);
  return *connection.api_key;
}

// Tools that were asked for are refused with an error instead of being dropped silently.
Result<> refuse_tools(const ConnectionString& connection) {
  if (connection.tools.empty()) return {};
  return fail(
      "server tools are not supported for provider {} (tool= is supported on the anthropic "
      "backend, and tool=web_search on openai)",
      connection.protocol);
}

// The result is an object even when nothing is set, so a caller can test it with `empty()` and
// leave it out.
Json sampling_settings(const ConnectionString& connection, const SamplingKeys& keys) {
  Json settings = Json::object();
  const auto add_fraction = [&](std::string_view option, std::string_view key) {
    // By way of its text, or 0.7 would go out as 0.699999988079071.
    if (const auto value = connection.option<float>(option))
      settings[key] = parse_double(format_number(*value)).value_or(*value);
  };
  add_fraction("temperature", keys.temperature);
  add_fraction("top_p", keys.top_p);
  if (const auto limit = completion_limit(connection)) settings[keys.max_tokens] = *limit;
  return settings;
}

uint32_t token_count(const Json& holder, std::string_view key) {
  return saturate_cast<uint32_t>(as_number(member(holder, key)).value_or(0));
}

// Lets a caller tell an answer without text by the missing value, without comparing strings.
std::optional<std::string> unless_empty(std::string text) {
  return text.empty() ? std::nullopt : std::optional(std::move(text));
}

}  // namespace quovix
