/*
 * Runs a chat against Anthropic's Messages endpoint. The turns become the blocks of a single user
 * message, and while answers come back paused, the same body grows by their content and is posted
 * again. Text and token counts add up over those requests into one result. Prompt text is not in
 * the body: placeholders stand for it, so each post is given the turns as well.
 */
#include "base/encoding.h"
#include "base/json.h"
#include "base/number.h"
#include "llm/answers/anthropic_answer.json.h"
#include "llm/chat_service.h"
#include "llm/providers.h"

namespace quovix {
namespace {

constexpr std::string_view kTitle = "Anthropic";

/// The service pauses an answer whose tools run long; it goes on when it is sent back.
constexpr int kMaxRequestsPerChat = 6;

// `index` must be the turn's position in the span that is later passed to `post`, as the
// placeholder is resolved by that number. An image has no placeholder; its bytes go into the body
// as base64.
Json block_of(const ChatTurn& turn, size_t index) {
  if (turn.is_text()) return {{"text", text_placeholder(index)}, {"type", "text"}};
  const Json source{
      {"data", base64_encode(turn.content)}, {"media_type", "image/png"}, {"type", "base64"}};
  return {{"source", source}, {"type", "image"}};
}

// Leaves `sum` alone when an answer reports no usage, so that it stays empty unless some answer
// did. Two requests that report 100 in, 20 out and 130 in, 30 out give 230, 50 and a total of 280.
void add_usage(const Json& usage, std::optional<TokenUsage>& sum) {
  if (!usage.is_object()) return;
  const TokenUsage before = sum.value_or(TokenUsage{});
  const auto input = saturating_add(before.prompt_tokens, token_count(usage, "input_tokens"));
  const auto output = saturating_add(before.completion_tokens, token_count(usage, "output_tokens"));
  sum = {input, output, saturating_add(input, output)};
}

class AnthropicChatClient : public ChatClient {
 public:
  AnthropicChatClient(ChatClientOptions options, ChatService service)
      : options_(std::move(options)), service_(std::move(service)) {}

  Result<ChatResult> chat(std::span<const ChatTurn> turns, const std::stop_token& stop) override {
    Json body = request_body(turns);
    std::string text;
    std::optional<TokenUsage> usage;
    for (int request = 0; request < kMaxRequestsPerChat; ++request) {
      QUOVIX_TRY_ASSIGN(const Json answer,
                        service_.post(kTitle, "/v1/messages", body, turns, shape_, stop));
      const Json& content = member(answer, "content");
      for (const Json& block : elements(content))
        if (member(block, "type") == "text") text += string_member(block, "text");
      add_usage(member(answer, "usage"), usage);
      // When the last permitted request is still paused, the loop simply ends and the text
      // gathered so far is the result, not an error.
      if (member(answer, "stop_reason") != "pause_turn") break;
      // The whole content goes back, not just its text, since the service needs its tool blocks to
      // resume.
      body["messages"].push_back({{"content", content}, {"role", "assistant"}});
    }
    return ChatResult{unless_empty(std::move(text)), usage};
  }

  Result<std::vector<std::string>> list_models(const std::stop_token& stop) override {
    return service_.list("/v1/models", models_, stop);
  }

 private:
  Json request_body(std::span<const ChatTurn> turns) const {
    const ConnectionString& connection = options_.connection;
    const std::string model = connection.model().value_or("");
    Json content = Json::array();
    for (size_t index = 0; index < turns.size(); ++index)
      content.push_back(block_of(turns[index], index));

    // The limit is set even if the connection names none, because `completion_limit` has a default
    // for this protocol.
    Json body = sampling_settings(connection, {"temperature", "top_p", "max_tokens"});
    // This service is sent the 32-bit setting as read in 64 bits: 0.7 goes out as
    // 0.699999988079071.
    for (const std::string_view key : {"temperature", "top_p"})
      if (const auto value = connection.option<float>(key)) body[key] = static_cast<double>(*value);
    body["messages"].push_back({{"content", std::move(content)}, {"role", "user"}});
    body["model"] = model;
    if (options_.system_prompt) {
      body["system"].push_back({{"cache_control", {{"type", "ephemeral"}}},
                                {"text", *options_.system_prompt},
                                {"type", "text"}});
    }
    for (const ToolSpec& tool : connection.tools)
      body["tools"].push_back(tool.to_anthropic_block(model));
    // What `chat` appends later does not pass through here, so its literal lists "content" before
    // "role" by hand.
    return with_sorted_keys(std::move(body));
  }

  ChatClientOptions options_;
  ChatService service_;
  AnswerShape shape_{embedded::anthropic_answer_json};
  ListShape models_{"data", "id"};
};

}  // namespace

BuiltClient make_anthropic_client(const ChatClientOptions& options) {
  QUOVIX_TRY_ASSIGN(const auto key, require_api_key(options.connection, kTitle));
  const auto base_url = options.connection.base_url().value_or("https://api.anthropic.com");
  const HttpHeaders headers{{"x-api-key", key}, {"anthropic-version", "2023-06-01"}};
  QUOVIX_TRY_ASSIGN(auto service, ChatService::create(options, base_url, headers));
  return std::make_unique<AnthropicChatClient>(options, std::move(service));
}

}  // namespace quovix
