/*
 * Serves several providers that share OpenAI's chat completions format. The factory makes the
 * headers, settles the base URL from a table and turns down tools that the provider lacks. Each
 * chat then builds a body, sends it, decodes the reply and takes the text of the first choice
 * along with the usage. The providers differ in their address, the name of the token limit and web
 * search; the rest of the path is common to them.
 */
#include <algorithm>
#include <cstdlib>

#include "base/encoding.h"
#include "base/json.h"
#include "base/log.h"
#include "base/text.h"
#include "llm/answers/openai_answer.json.h"
#include "llm/chat_service.h"
#include "llm/providers.h"

namespace quovix {
namespace {

// Where a provider's API is found by default. The path is kept apart from the origin so that it
// can also be added to a host that the connection gives.
struct Endpoint {
  LlmProvider provider;
  std::string_view origin;
  std::string_view path;
};

constexpr Endpoint kEndpoints[] = {
    {LlmProvider::OpenAi, "https://api.openai.com", "/v1"},
    {LlmProvider::Mistral, "https://api.mistral.ai", "/v1"},
    {LlmProvider::DeepSeek, "https://api.deepseek.com", ""},
    {LlmProvider::HuggingFace, "https://router.huggingface.co", "/v1"},
    {LlmProvider::Groq, "https://api.groq.com", "/openai/v1"},
};

// The header comes first, then the environment variable that fills it.
constexpr std::pair<const char*, const char*> kAccountHeaders[] = {
    {"OpenAI-Organization", "OPENAI_ORG_ID"},
    {"OpenAI-Project", "OPENAI_PROJECT_ID"},
};

std::string base_url_of(const ConnectionString& connection) {
  // The result of the search is used without a check, so each protocol that is served by this
  // client needs a row in kEndpoints.
  const Endpoint& usual = *std::ranges::find(kEndpoints, connection.protocol, &Endpoint::provider);
  const auto given = connection.base_url();
  // "openai" stands for any compatible service, whose path cannot be guessed.
  if (given && (connection.path || connection.protocol == LlmProvider::OpenAi)) return *given;
  // With no host given, Groq yields its usual origin followed by "/openai/v1". A given Groq host
  // without a path gets the same "/openai/v1" added, while one with a path has already been
  // returned as it is.
  return given.value_or(std::string(usual.origin)).append(usual.path);
}

Json content_of(const ChatTurn& turn, size_t index) {
  if (turn.is_text()) return text_placeholder(index);
  // The picture travels inside the body as a data URL, so the provider has nothing to fetch.
  const Json image{{"url", "data:image/png;base64," + base64_encode(turn.content)},
                   {"detail", nullptr}};
  return Json::array({Json{{"type", "image_url"}, {"image_url", image}}});
}

// Parts that are not strings are left out. A type of "invalid_request_error", a message "Bad
// model", a param "model" and a null code give "invalid_request_error: Bad model (param: model)".
std::string describe_error(const Json& error) {
  std::vector<std::string> parts;
  if (const auto type = as_string(member(error, "type"))) parts.push_back(*type + ":");
  parts.push_back(string_member(error, "message"));
  for (const std::string_view key : {"param", "code"})
    if (const auto value = as_string(member(error, key)))
      parts.push_back(fmt::format("({}: {})", key, *value));
  return join(parts, " ");
}

class OpenAiChatClient : public ChatClient {
 public:
  OpenAiChatClient(ChatClientOptions options, ChatService service)
      : options_(std::move(options)), service_(std::move(service)) {}

  Result<ChatResult> chat(std::span<const ChatTurn> turns, const std::stop_token& stop) override {
    const Json body = request_body(turns);
    const auto response = service_.send("/chat/completions", &body, turns, stop);
    const auto answer =
        response ? decode_completion(*response) : fail("http error: {}", response.error());
    if (!answer) return fail("{} request failed: {}", options_.connection.protocol, answer.error());

    ChatResult result;
    // A reply without choices leaves the text unset, which is no error here; ModelLink::ask makes
    // it one.
    if (const auto choices = elements(member(*answer, "choices")); !choices.empty())
      result.text = as_string(member(choices.front(), {"message", "content"}));
    // Usage is optional. Without it the result holds no counts, and the formatter cannot tell
    // whether the token limit was reached.
    if (const Json& usage = member(*answer, "usage"); usage.is_object()) {
      result.usage = {token_count(usage, "prompt_tokens"), token_count(usage, "completion_tokens"),
                      token_count(usage, "total_tokens")};
    }
    return result;
  }

  Result<std::vector<std::string>> list_models(const std::stop_token& stop) override {
    return service_.list("/models", models_, stop);
  }

 private:
  // A reply counts as an answer only when it has the expected shape and a success status. All else
  // becomes an error, chosen in this order: the body for a status of 500 or more, the decoding
  // error for an empty body, a short form of the provider's error object, or else the body again.
  Result<Json> decode_completion(const FetchResponse& response) const {
    auto answer = shape_.decode(response.body);
    if (answer && response.ok()) return answer;

    const std::string body = service_.quote(response.body);
    if (response.status >= 500) {
      log::warn("Server error: {} - {}", status_text(response.status), body);
      return fail("{}", body);
    }
    if (body.empty())
      return fail("failed to deserialize api response: error:{} content:", answer.error());
    const Json error = member(parse_json(body).value_or(Json()), "error");
    // With a success status the trouble lies in the shape of the reply, so the body is shown even
    // if it holds an error object. The short form is for failing statuses, and needs a message
    // that is a string.
    if (response.ok() || !member(error, "message").is_string()) return fail("{}", body);
    return fail("{}", service_.quote(describe_error(error)));
  }

  Json request_body(std::span<const ChatTurn> turns) const {
    const ConnectionString& connection = options_.connection;
    Json messages = Json::array();
    if (options_.system_prompt)
      messages.push_back({{"role", "system"}, {"content", *options_.system_prompt}});
    for (size_t index = 0; index < turns.size(); ++index)
      messages.push_back({{"role", "user"}, {"content", content_of(turns[index], index)}});

    Json body{{"messages", std::move(messages)}, {"model", connection.model().value_or("")}};
    // The limit comes before the search, which only OpenAI takes, and the sampling after both.
    const bool is_openai = connection.protocol == LlmProvider::OpenAi;
    // OpenAI's name for the limit differs from the one sent to the other providers. The name also
    // selects which option sampling_settings looks up.
    const auto* limit_key = is_openai ? "max_completion_tokens" : "max_tokens";
    Json sampling = sampling_settings(connection, {"temperature", "top_p", limit_key});
    if (const auto limit = sampling.find(limit_key); limit != sampling.end()) {
      body[limit_key] = *limit;
      // Once copied to the body the limit is taken out, so that the update below adds only the
      // remaining settings.
      sampling.erase(limit);
    }
    // A tool that gets this far is a web search on OpenAI, since make_openai_client refuses the
    // others. The null settings leave the choice to the service.
    if (!connection.tools.empty())
      body["web_search_options"] = {{"search_context_size", nullptr}, {"user_location", nullptr}};
    body.update(sampling);
    return body;
  }

  ChatClientOptions options_;
  ChatService service_;
  AnswerShape shape_{embedded::openai_answer_json};
  ListShape models_{"data", "id"};
};

}  // namespace

BuiltClient make_openai_client(const ChatClientOptions& options) {
  const ConnectionString& connection = options.connection;
  // The key is demanded before anything else is built, so a missing one is the first error
  // reported.
  QUOVIX_TRY_ASSIGN(const auto key, require_api_key(connection, to_string(connection.protocol)));
  HttpHeaders headers{{"Authorization", "Bearer " + key}};
  for (const auto& [name, variable] : kAccountHeaders) {
    const char* value = std::getenv(variable);
    // An account header is sent only if its variable is set and not empty, and it is held back
    // when the connection has untrusted_host set, so that these identifiers do not reach such a
    // host.
    if (value != nullptr && *value != '\0' && !connection.untrusted_host)
      headers.emplace_back(name, value);
  }
  QUOVIX_TRY_ASSIGN(auto service,
                    ChatService::create(options, base_url_of(connection), std::move(headers)));

  // The first tool that cannot be served ends the build and is named in the error. A web search
  // passes on OpenAI, but the same tool on Groq is refused.
  for (const ToolSpec& tool : connection.tools) {
    if (tool.is_web_search() && connection.protocol == LlmProvider::OpenAi) continue;
    return fail(
        "tool={} is not supported on the {} backend; it supports tool=web_search (anthropic "
        "supports all tool= forms)",
        tool.display_value(), connection.protocol);
  }
  return std::make_unique<OpenAiChatClient>(options, std::move(service));
}

}  // namespace quovix
