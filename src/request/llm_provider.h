#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quovix {

/// The back end that a connection string selects. `Stub` and `Stdio` use no network.
enum class LlmProvider {
  OpenAi,
  Anthropic,
  Google,
  Mistral,
  DeepSeek,
  HuggingFace,
  Groq,
  Ollama,
  Stub,
  Stdio,
};

/// The protocol word, in lower case.
std::string_view to_string(LlmProvider provider);

/// The provider of a protocol word written in any case.
std::optional<LlmProvider> parse_llm_provider(std::string_view word);

bool is_network_provider(LlmProvider provider);
bool needs_api_key(LlmProvider provider);
std::optional<std::string_view> default_model(LlmProvider provider);

/// Whether a model of this name is taken to accept images.
bool supports_vision(LlmProvider provider, std::string_view model);

/// The first of the provider's environment variables that holds a key.
std::optional<std::string> api_key_from_env(LlmProvider provider);

/// The environment variables that `api_key_from_env` reads, as a user is told of them: "HF_TOKEN
/// or HUGGINGFACE_API_KEY".
std::string api_key_variables(LlmProvider provider);

}  // namespace quovix
