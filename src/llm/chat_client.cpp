/*
 * Picks the client that fits a connection's protocol and puts a common prefix on errors from
 * building it. Agents reached over stdio have an entry of their own, as they need endpoints and a
 * stop token.
 */
#include "llm/chat_client.h"

#include "llm/providers.h"

namespace quovix {
namespace {

/// Anthropic refuses a request that names no limit.
constexpr uint32_t kAnthropicDefaultLimit = 4096;

BuiltClient build_for_provider(const ChatClientOptions& options) {
  switch (options.connection.protocol) {
    case LlmProvider::Anthropic:
      return make_anthropic_client(options);
    case LlmProvider::Google:
      return make_gemini_client(options);
    case LlmProvider::Ollama:
      return make_ollama_client(options);
    case LlmProvider::Stub:
    case LlmProvider::Stdio:
      return fail("provider {} has no chat backend", options.connection.protocol);
    // A protocol without a case of its own lands here, so a new enumerator is treated as OpenAI's
    // until it is given one.
    default:
      return make_openai_client(options);
  }
}

BuiltClient with_build_prefix(BuiltClient client) {
  if (!client) return fail("failed to build chat client: {}", client.error());
  return client;
}

}  // namespace

BuiltClient build_chat_client(const ChatClientOptions& options) {
  return with_build_prefix(build_for_provider(options));
}

BuiltClient build_stdio_chat_client(const ChatClientOptions& options, const std::stop_token& stop) {
  // An error in the endpoints returns at once and does not get the prefix.
  QUOVIX_TRY_ASSIGN(const auto endpoints, options.connection.stdio_endpoints());
  return with_build_prefix(make_stdio_client(endpoints, options, stop));
}

std::optional<uint32_t> completion_limit(const ConnectionString& connection) {
  const auto limit = connection.option<uint32_t>("max_tokens");
  // The default replaces an absent limit, not a small one: 10 stays 10.
  if (connection.protocol == LlmProvider::Anthropic) return limit.value_or(kAnthropicDefaultLimit);
  return limit;
}

}  // namespace quovix
