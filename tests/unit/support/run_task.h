#pragma once

#include <boost/asio/io_context.hpp>

#include "base/task.h"

namespace quovix {

/// Runs a coroutine, and all that it starts, on the calling thread.
inline void run_task(const std::function<Task<>()>& body) {
  asio::io_context context;
  spawn(context.get_executor(), body());
  context.run();
}

}  // namespace quovix
