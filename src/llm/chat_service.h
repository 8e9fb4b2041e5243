#pragma once

#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_fwd.h"
#include "base/secret_mask.h"
#include "json_schema/validator.h"
#include "llm/chat_client.h"
#include "web/http_client.h"

/// What the clients of the network providers have in common.
namespace quovix {

/// The types that the members of a provider's answer must have. Without it, a reader would take
/// a garbled answer for an empty or a shorter one. A member that the shape names may not occur
/// twice in one object, since either value could be the one meant; other members are ignored.
class AnswerShape {
 public:
  /// `schema` is a JSON Schema, and part of the program. It names the members it knows under
  /// "properties", of objects reached through "properties", "items" and "$ref".
  explicit AnswerShape(std::string_view schema);
  explicit AnswerShape(json_schema::Validator validator) : validator_(std::move(validator)) {}

  Result<Json> decode(std::string_view body) const;

 private:
  json_schema::Validator validator_;
};

/// An answer that lists names: the member `name_key` of each entry of the array `list_key`.
class ListShape {
 public:
  ListShape(std::string list_key, std::string name_key);

 private:
  friend class ChatService;

  std::string list_key_;
  std::string name_key_;
  AnswerShape shape_;
};

/// A provider's HTTP API, with the headers and the address filter of one connection.
class ChatService {
 public:
  /// `own_headers` win over the connection's; of a repeated name only the first is sent.
  static Result<ChatService> create(const ChatClientOptions& options, std::string base_url,
                                    HttpHeaders own_headers);

  /// A GET, or a POST of `body`, in which `text_placeholder(n)` stands for the content of
  /// `turns[n]`: a prompt may hold a whole page, and is written in its place rather than copied
  /// into the body. Any status is a response.
  Result<FetchResponse> send(std::string_view path, const Json* body,
                             std::span<const ChatTurn> turns, const std::stop_token& stop) const;

  /// What a POST is answered with, `body` and `turns` being as for `send`. Errors name the
  /// provider as `title`.
  Result<Json> post(std::string_view title, std::string_view path, const Json& body,
                    std::span<const ChatTurn> turns, const AnswerShape& shape,
                    const std::stop_token& stop) const;

  /// The names that the answer to a GET lists.
  Result<std::vector<std::string>> list(std::string_view path, const ListShape& shape,
                                        const std::stop_token& stop) const;

  /// The service's words, fit for an error: it may well quote the key that it refuses.
  std::string quote(std::string_view text) const;

 private:
  FetchRequest prototype_;
  SecretMask secrets_;
};

/// "429 Too Many Requests".
std::string status_text(int status);

/// The connection's key, or an error that names the provider as `title`.
Result<std::string> require_api_key(const ConnectionString& connection, std::string_view title);

/// For providers that run no tools.
Result<> refuse_tools(const ConnectionString& connection);

/// The names under which a provider takes the options `temperature`, `top_p` and `max_tokens`.
struct SamplingKeys {
  std::string_view temperature;
  std::string_view top_p;
  std::string_view max_tokens;
};

/// An object of those that are set.
Json sampling_settings(const ConnectionString& connection, const SamplingKeys& keys);

/// 0 when it is absent.
uint32_t token_count(const Json& holder, std::string_view key);

std::optional<std::string> unless_empty(std::string text);

}  // namespace quovix
