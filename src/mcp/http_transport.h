#pragma once

#include <memory>

#include "http/message.h"
#include "server/server_state.h"

namespace quovix {

/// MCP's streamable HTTP transport, with sessions. Against DNS rebinding it answers only clients
/// that call the server by a loopback name.
http::Handler make_mcp_http_service(std::shared_ptr<ServerState> state);

}  // namespace quovix
