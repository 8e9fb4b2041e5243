#pragma once

#include <memory>

#include "http/message.h"
#include "server/server_state.h"

namespace quovix {

/// The routes of the main listener, logged and counted. `mcp`, unless it is empty, gets what is
/// at or below /mcp once the caller is authenticated.
http::Handler create_router(std::shared_ptr<ServerState> state, http::Handler mcp);

/// Which bodies the routes of `create_router` will read, for the transport to let in.
http::HeadCheck create_head_check(std::shared_ptr<ServerState> state, http::Handler mcp);

/// The one route of the separate metrics listener.
http::Handler create_metrics_router(std::shared_ptr<ServerState> state);

}  // namespace quovix
