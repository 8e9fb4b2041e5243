#pragma once

#include <functional>

#include "base/task.h"
#include "engine/devtools_error.h"

namespace quovix::engine {

using OnReply = std::move_only_function<void(DevToolsResult)>;

/// Runs `start`, and waits until the handler that it was given is called, from whatever thread.
Task<DevToolsResult> await_reply(Duration timeout, std::function<void(OnReply)> start);

}  // namespace quovix::engine
