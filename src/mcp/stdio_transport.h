#pragma once

#include <memory>

#include "server/server_state.h"

namespace quovix {

/// Serves one MCP session over standard input and output, a message to a line, until the client
/// stops taking replies, or has closed its input and been answered, or opens with something other
/// than the handshake.
Task<> serve_mcp_stdio(std::shared_ptr<ServerState> state);

}  // namespace quovix
