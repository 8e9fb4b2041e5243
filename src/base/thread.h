#pragma once

#include <stop_token>
#include <string_view>

#include "base/time.h"

namespace quovix {

/// For debuggers and `ps`. The system keeps 15 bytes.
void set_thread_name(std::string_view name);

/// Blocks the calling thread. False when a stop cut the sleep short.
bool sleep_blocking(Duration duration, const std::stop_token& stop);

/// Blocks until `fd` has one of the `poll` events, or an error, and gives what it has. Gives 0
/// when a stop came first.
short wait_for_descriptor(int fd, short events, const std::stop_token& stop);

}  // namespace quovix
