#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"

/// JSON-RPC 2.0 as MCP uses it: no batches, and no null ids.
namespace quovix {

struct RpcError {
  enum Code {
    ParseError = -32700,
    InvalidRequest = -32600,
    MethodNotFound = -32601,
    InvalidParams = -32602,
    ResourceNotFound = -32002,
  };

  Code code;
  std::string message;
  Json data{};
};

using RpcResult = Result<Json, RpcError>;

struct RpcMessage {
  /// The error is the text of the reply that a malformed message gets.
  static Result<RpcMessage> parse(std::string_view text);

  /// False for notifications and responses, which get no reply.
  bool is_request() const { return !id.is_null() && !method.empty(); }
  bool is_initialize() const { return is_request() && method == "initialize"; }

  Json id;
  std::string method;  ///< Empty in a response.
  Json params;
  /// A name that a tool call's arguments give twice, of which `params` keeps only one.
  std::optional<std::string> repeated_argument;
};

/// One line of JSON.
std::string rpc_reply(const Json& id, RpcResult result);

}  // namespace quovix
