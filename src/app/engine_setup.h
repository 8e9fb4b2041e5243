#pragma once

#include <memory>

#include "cli/quovix_args.h"
#include "engine/engine.h"
#include "pipeline/run_services.h"
#include "policy/websocket_gate.h"
#include "request/render_status.h"

namespace quovix {

/// The browser does not offer WebSockets for interception, so an IP filter needs a gate for them.
/// There is none without a filter, or when the operator's proxy carries them.
Result<std::optional<WebSocketGate>, RenderStatus> open_websocket_gate(const QuovixArgs& args,
                                                                       const RunServices& services,
                                                                       const Executor& executor);

/// Launches Chromium as the options ask, without waiting for it.
std::unique_ptr<engine::Engine> launch_engine(const QuovixArgs& args, const fs::path& temp_dir);

/// Waits for the launched Chromium. When it will not start, says why on standard error.
Result<void, RenderStatus> start_engine(engine::Engine& engine, const QuovixArgs& args,
                                        const std::optional<WebSocketGate>& gate);

}  // namespace quovix
