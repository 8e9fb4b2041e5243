#pragma once

#include <memory>

#include "http/message.h"
#include "request/render_status.h"
#include "server/server_state.h"

namespace quovix {

/// Binds the listeners that the options name and serves them until it is cancelled, which also
/// removes a Unix socket's file. It ends by itself only with a failure, which it has logged.
/// `mcp` serves /mcp, and may be empty.
Task<RenderStatus> run_http_server(std::shared_ptr<ServerState> state, http::Handler mcp);

/// Gives the responses that are under way a moment to leave before the server is cancelled.
Task<> drain_http_server(ServerState& state);

}  // namespace quovix
