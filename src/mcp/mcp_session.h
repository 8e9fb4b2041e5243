#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/condition.h"
#include "mcp/json_rpc.h"
#include "server/server_state.h"

namespace quovix {

bool is_supported_protocol_version(std::string_view version);

/// One client's conversation with the MCP server, over either transport. Its requests may run
/// side by side on the event loop's thread.
class McpSession {
 public:
  explicit McpSession(std::shared_ptr<ServerState> state) : state_(std::move(state)) {}

  /// The reply to a request, unless it is cancelled by the client or by `close` first.
  Task<std::optional<std::string>> answer(const RpcMessage& request);

  /// Takes a message that gets no reply.
  void notify(const RpcMessage& message);

  void close();
  bool is_closed() const { return closed_; }
  Task<> wait_until_closed();

  /// Whether an `initialize` has been answered with the session's protocol version.
  bool is_initialized() const { return !protocol_version_.empty(); }

  /// Whether `method` is one that a request may name.
  static bool serves(std::string_view method);

 private:
  Task<RpcResult> dispatch(const RpcMessage& request);
  RpcResult initialize(const Json& params);
  Task<RpcResult> read_resource(const Json& params);
  bool is_on_draft_revision() const;

  std::shared_ptr<ServerState> state_;
  std::string protocol_version_;
  std::multimap<std::string, bool> cancelled_;  ///< For each running request, by its id.
  bool closed_ = false;
  Condition changed_;
};

}  // namespace quovix
