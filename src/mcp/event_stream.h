#pragma once

#include <optional>
#include <string>

#include "http/message.h"

namespace quovix {

/// A response of server-sent events that stays open, with keep-alive comments, until `message`
/// ends, and carries its result if it has one. `message` is cancelled when the client leaves.
http::Response event_stream(const Executor& executor, Task<std::optional<std::string>> message);

}  // namespace quovix
