#pragma once

#include "mcp/json_rpc.h"
#include "server/server_state.h"

namespace quovix {

/// The result of `tools/list`.
Json list_tools();

/// `tools/call`. A tool that fails, or is given bad arguments, still has a result.
Task<RpcResult> call_tool(ServerState& state, const Json& params);

}  // namespace quovix
