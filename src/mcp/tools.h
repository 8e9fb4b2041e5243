#pragma once

#include "mcp/json_rpc.h"
#include "server/server_state.h"

namespace quovix {

/// The result of `tools/list`.
Json list_tools();

/// `tools/call`. A tool that fails, or is given bad arguments, still has a result.
/// `repeated_argument` names an argument that the call gives twice.
Task<RpcResult> call_tool(ServerState& state, const Json& params,
                          const std::optional<std::string>& repeated_argument);

}  // namespace quovix
