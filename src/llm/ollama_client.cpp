/*
 * Speaks Ollama's chat API: it puts the turns into one request without streaming, and reads the
 * text and the token counts from the single reply. The factory refuses tools and settles the base
 * URL before it builds the client, which then sends both chats and model listings through its
 * service.
 */
#include "base/encoding.h"
#include "base/json.h"
#include "base/number.h"
#include "llm/answers/ollama_answer.json.h"
#include "llm/chat_service.h"
#include "llm/providers.h"

namespace quovix {
namespace {

Json message_of(const ChatTurn& turn, size_t index) {
  // The index has to be the turn's place in the span, because the body holds only a placeholder
  // for the text and the same span is passed to the service beside it.
  if (turn.is_text()) return {{"role", "user"}, {"content", text_placeholder(index)}};
  return {
      {"role", "user"}, {"content", ""}, {"images", Json::array({base64_encode(turn.content)})}};
}

class OllamaChatClient : public ChatClient {
 public:
  OllamaChatClient(ChatClientOptions options, ChatService service)
      : options_(std::move(options)), service_(std::move(service)) {}

  Result<ChatResult> chat(std::span<const ChatTurn> turns, const std::stop_token& stop) override {
    Json messages = Json::array();
    if (options_.system_prompt)
      messages.push_back({{"role", "system"}, {"content", *options_.system_prompt}});
    for (size_t index = 0; index < turns.size(); ++index)
      messages.push_back(message_of(turns[index], index));
    Json body{{"model", options_.connection.model().value_or("")},
              {"messages", std::move(messages)},
              {"stream", false}};
    // Ollama takes sampling settings in a nested "options" object, which is left out when none are
    // set.
    Json sampling = sampling_settings(options_.connection, {"temperature", "top_p", "num_predict"});
    if (!sampling.empty()) body["options"] = std::move(sampling);

    QUOVIX_TRY_ASSIGN(const Json answer,
                      service_.post("Ollama", "/api/chat", body, turns, shape_, stop));
    const uint32_t input = token_count(answer, "prompt_eval_count");
    const uint32_t output = token_count(answer, "eval_count");
    // The total is worked out here from the two counts, so 10 and 5 give 15, and a sum too large
    // stays at the maximum instead of wrapping.
    return ChatResult{unless_empty(string_member(member(answer, "message"), "content")),
                      TokenUsage{input, output, saturating_add(input, output)}};
  }

  Result<std::vector<std::string>> list_models(const std::stop_token& stop) override {
    return service_.list("/api/tags", models_, stop);
  }

 private:
  ChatClientOptions options_;
  ChatService service_;
  AnswerShape shape_{embedded::ollama_answer_json};
  ListShape models_{"models", "name"};
};

}  // namespace

BuiltClient make_ollama_client(const ChatClientOptions& options) {
  QUOVIX_TRY(refuse_tools(options.connection));
  // Without a base URL, the client talks to a server on this machine at Ollama's usual port.
  const auto base_url = options.connection.base_url().value_or("http://localhost:11434");
  QUOVIX_TRY_ASSIGN(auto service, ChatService::create(options, base_url, {}));
  return std::make_unique<OllamaChatClient>(options, std::move(service));
}

}  // namespace quovix
