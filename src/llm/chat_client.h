#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "request/connection_string.h"
#include "web/ip_filter.h"

namespace quovix {

/// One thing that we say to the model. No conversation is carried on, so it never has a turn.
struct ChatTurn {
  enum class Kind { Text, Png };

  bool is_text() const { return kind == Kind::Text; }

  Kind kind;
  std::string_view content;
};

struct TokenUsage {
  uint32_t prompt_tokens = 0;
  uint32_t completion_tokens = 0;
  uint32_t total_tokens = 0;
};

struct ChatResult {
  std::optional<std::string> text;
  std::optional<TokenUsage> usage;
};

struct ChatClientOptions {
  ConnectionString connection;
  std::optional<std::string> system_prompt;
  IpFilter ip_filter;  ///< Applies only when a remote caller chose where the connection leads.
};

/// A language-model back end. Calls block until they end or `stop` is requested, and nothing is
/// retried.
class ChatClient {
 public:
  virtual ~ChatClient() = default;

  virtual Result<ChatResult> chat(std::span<const ChatTurn> turns, const std::stop_token& stop) = 0;
  virtual Result<std::vector<std::string>> list_models(const std::stop_token& stop) = 0;
};

/// The client of a network provider. Sends nothing yet.
Result<std::unique_ptr<ChatClient>> build_chat_client(const ChatClientOptions& options);

/// The client of an external agent. Waits for the agent when an end is a named pipe.
Result<std::unique_ptr<ChatClient>> build_stdio_chat_client(const ChatClientOptions& options,
                                                            const std::stop_token& stop);

/// The limit on the answer's length that a request over `connection` carries.
std::optional<uint32_t> completion_limit(const ConnectionString& connection);

}  // namespace quovix
