#include "request/llm_provider.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "base/text.h"

namespace quovix {
namespace {

struct ProviderFacts {
  LlmProvider provider;
  std::string_view word;
  std::optional<std::string_view> default_model;
  std::array<const char*, 2> key_variables;
};

constexpr ProviderFacts kProviders[] = {
    {LlmProvider::OpenAi, "openai", "gpt-5.6", {"OPENAI_API_KEY"}},
    {LlmProvider::Anthropic, "anthropic", "claude-haiku-4-5", {"ANTHROPIC_API_KEY"}},
    {LlmProvider::Google, "google", "gemini-3.7-flash", {"GOOGLE_API_KEY", "GEMINI_API_KEY"}},
    {LlmProvider::Mistral, "mistral", "mistral-large-latest", {"MISTRAL_API_KEY"}},
    {LlmProvider::DeepSeek, "deepseek", "deepseek-v4-flash", {"DEEPSEEK_API_KEY"}},
    {LlmProvider::HuggingFace, "huggingface", std::nullopt, {"HF_TOKEN", "HUGGINGFACE_API_KEY"}},
    {LlmProvider::Groq, "groq", "openai/gpt-oss-120b", {"GROQ_API_KEY"}},
    {LlmProvider::Ollama, "ollama", "gemma4", {}},
    {LlmProvider::Stub, "stub", std::nullopt, {}},
    {LlmProvider::Stdio, "stdio", std::nullopt, {}},
};

constexpr std::string_view kOpenAiVisionPrefixes[] = {"gpt-4", "gpt-5", "gpt-image",
                                                      "o1",    "o3",    "o4"};
constexpr std::string_view kOpenVisionModels[] = {
    "qwen2.5vl", "vision",       "gemma4",    "minicpm-v",         "llava",     "internvl2",
    "pixtral",   "deepseek-vl2", "moondream", "granite3.2-vision", "kimi-k2.5", "glm-ocr"};
constexpr std::string_view kHuggingFaceVisionModels[] = {"olmocr", "tarsier2", "smolvlm2",
                                                         "idefics2"};

const ProviderFacts& facts_of(LlmProvider provider) {
  return *std::ranges::find(kProviders, provider, &ProviderFacts::provider);
}

}  // namespace

std::string_view to_string(LlmProvider provider) { return facts_of(provider).word; }

std::optional<LlmProvider> parse_llm_provider(std::string_view word) {
  const auto* found = std::ranges::find(kProviders, to_lower(word), &ProviderFacts::word);
  return found == std::end(kProviders) ? std::nullopt : std::optional(found->provider);
}

bool is_network_provider(LlmProvider provider) {
  return provider != LlmProvider::Stub && provider != LlmProvider::Stdio;
}

bool needs_api_key(LlmProvider provider) { return facts_of(provider).key_variables[0] != nullptr; }

std::optional<std::string_view> default_model(LlmProvider provider) {
  return facts_of(provider).default_model;
}

bool supports_vision(LlmProvider provider, std::string_view model) {
  const std::string name = to_lower(model);
  switch (provider) {
    case LlmProvider::OpenAi:
      return std::ranges::any_of(kOpenAiVisionPrefixes,
                                 [&](std::string_view prefix) { return name.starts_with(prefix); });
    case LlmProvider::Anthropic:
      return true;
    case LlmProvider::Google:
      return name.starts_with("gemini");
    case LlmProvider::HuggingFace:
      return contains_any(name, kOpenVisionModels) || contains_any(name, kHuggingFaceVisionModels);
    case LlmProvider::Ollama:
      return contains_any(name, kOpenVisionModels);
    default:
      return false;
  }
}

std::string api_key_variables(LlmProvider provider) {
  std::string names;
  for (const char* variable : facts_of(provider).key_variables)
    if (variable != nullptr) names.append(names.empty() ? "" : " or ").append(variable);
  return names;
}

std::optional<std::string> api_key_from_env(LlmProvider provider) {
  for (const char* variable : facts_of(provider).key_variables) {
    const char* value = variable != nullptr ? std::getenv(variable) : nullptr;
    if (value != nullptr && *value != '\0' && is_valid_utf8(value)) return value;
  }
  return std::nullopt;
}

}  // namespace quovix
