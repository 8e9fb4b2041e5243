#pragma once

#include "llm/chat_client.h"

/// The clients behind `build_chat_client` and `build_stdio_chat_client`, one for each protocol.
namespace quovix {

using BuiltClient = Result<std::unique_ptr<ChatClient>>;

/// Also serves Mistral, DeepSeek, Hugging Face and Groq.
BuiltClient make_openai_client(const ChatClientOptions& options);
BuiltClient make_anthropic_client(const ChatClientOptions& options);
BuiltClient make_gemini_client(const ChatClientOptions& options);
BuiltClient make_ollama_client(const ChatClientOptions& options);
BuiltClient make_stdio_client(const StdioEndpoints& endpoints, const ChatClientOptions& options,
                              const std::stop_token& stop);

}  // namespace quovix
