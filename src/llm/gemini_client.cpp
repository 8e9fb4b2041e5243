/*
 * Runs a chat against Gemini's generateContent method with a single request, whose turns are the
 * parts of one user content. The model is part of the URL, so the path is checked and built when
 * the client is made and kept for its lifetime. A missing key or a request for tools also fails at
 * that point, before anything is sent. The answer is read from the first candidate, and one
 * without text is an error.
 */
#include "base/encoding.h"
#include "base/json.h"
#include "base/number.h"
#include "base/text.h"
#include "llm/answers/gemini_answer.json.h"
#include "llm/chat_service.h"
#include "llm/providers.h"
#include "web/percent_encoding.h"

namespace quovix {
namespace {

/// The name comes from the caller, and must not lead the request and its key anywhere else.
Result<std::string> generate_path(std::string_view model) {
  // Whole segments are compared: "a/../b" is refused, while "a..b" passes.
  for (const std::string_view segment : split(model, "/"))
    if (segment == "." || segment == "..") return fail("invalid model name: {}", model);
  // Slashes stay, so a name may have several segments. A "?" or "#" would otherwise end the path
  // early. The percent sign is encoded as well, so "%2e%2e" goes out as "%252e%252e" and is not
  // read as two dots.
  return fmt::format("/v1beta/models/{}:generateContent", percent_encode(model, "?#%\\ "));
}

Json part_of(const ChatTurn& turn, size_t index) {
  if (turn.is_text()) return {{"text", text_placeholder(index)}};
  return {{"inlineData", {{"mimeType", "image/png"}, {"data", base64_encode(turn.content)}}}};
}

Result<ChatResult> read_answer(const Json& answer) {
  const auto candidates = elements(member(answer, "candidates"));
  // Null when there is no candidate, so the lookups below need no check of their own.
  const Json first = candidates.empty() ? Json() : candidates.front();
  std::string text;
  // The parts are joined without a separator: "Hel" and "lo" give "Hello".
  for (const Json& part : elements(member(first, {"content", "parts"})))
    text += string_member(part, "text");
  if (text.empty()) {
    // A blocked prompt is explained on the answer itself and may have no candidate, so that reason
    // is tried first. The candidate's finish reason comes second, and with neither the message
    // ends after "content".
    auto reason = as_string(member(answer, {"promptFeedback", "blockReason"}));
    if (!reason) reason = as_string(member(first, "finishReason"));
    return fail("Gemini returned no content{}", reason ? ": " + *reason : "");
  }

  ChatResult result{std::move(text), std::nullopt};
  if (const Json& usage = member(answer, "usageMetadata"); usage.is_object()) {
    // Thinking tokens are counted apart from the candidates' tokens: 50 and 200 give 250
    // completion tokens. The total is the service's own figure, not a sum made here.
    result.usage = {token_count(usage, "promptTokenCount"),
                    saturating_add(token_count(usage, "candidatesTokenCount"),
                                   token_count(usage, "thoughtsTokenCount")),
                    token_count(usage, "totalTokenCount")};
  }
  return result;
}

class GeminiChatClient : public ChatClient {
 public:
  GeminiChatClient(ChatClientOptions options, ChatService service, std::string path)
      : options_(std::move(options)), service_(std::move(service)), path_(std::move(path)) {}

  Result<ChatResult> chat(std::span<const ChatTurn> turns, const std::stop_token& stop) override {
    // Made an array explicitly, as a default `Json` would be sent as null if there were no turns.
    Json parts = Json::array();
    for (size_t index = 0; index < turns.size(); ++index)
      parts.push_back(part_of(turns[index], index));
    Json body;
    body["contents"].push_back({{"role", "user"}, {"parts", std::move(parts)}});
    if (options_.system_prompt)
      body["systemInstruction"]["parts"].push_back(Json{{"text", *options_.system_prompt}});
    Json config =
        sampling_settings(options_.connection, {"temperature", "topP", "maxOutputTokens"});
    // With no option set, the member is left out and the service's defaults apply.
    if (!config.empty()) body["generationConfig"] = std::move(config);

    QUOVIX_TRY_ASSIGN(const Json answer, service_.post("Gemini", path_, body, turns, shape_, stop));
    return read_answer(answer);
  }

  Result<std::vector<std::string>> list_models(const std::stop_token& stop) override {
    QUOVIX_TRY_ASSIGN(auto names, service_.list("/v1beta/models", models_, stop));
    // `generate_path` puts "models/" in front itself, so names are listed without it and can serve
    // as the model of a connection. The loop strips repeats too: "models/models/x" becomes "x".
    // `bare` points into `name`, so a new string is made before the old one is overwritten.
    for (std::string& name : names)
      while (const auto bare = strip_prefix(name, "models/")) name = std::string(*bare);
    return names;
  }

 private:
  ChatClientOptions options_;
  ChatService service_;
  AnswerShape shape_{embedded::gemini_answer_json};
  ListShape models_{"models", "name"};
  std::string path_;
};

}  // namespace

BuiltClient make_gemini_client(const ChatClientOptions& options) {
  const ConnectionString& connection = options.connection;
  QUOVIX_TRY_ASSIGN(const auto key, require_api_key(connection, "Google"));
  QUOVIX_TRY(refuse_tools(connection));
  QUOVIX_TRY_ASSIGN(auto path, generate_path(connection.model().value_or("")));
  const auto base_url = connection.base_url().value_or("https://generativelanguage.googleapis.com");
  QUOVIX_TRY_ASSIGN(auto service,
                    ChatService::create(options, base_url, {{"x-goog-api-key", key}}));
  return std::make_unique<GeminiChatClient>(options, std::move(service), std::move(path));
}

}  // namespace quovix
