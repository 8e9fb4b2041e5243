#pragma once

namespace quovix {

/// From now on SIGUSR1 writes the stack of the thread that gets it to standard error.
void install_backtrace_signal();

}  // namespace quovix
