#include "app/backtrace_signal.h"

#include <execinfo.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <string_view>
#include <tuple>

namespace quovix {
namespace {

using Frames = std::array<void*, 128>;

void say(std::string_view text) { std::ignore = write(STDERR_FILENO, text.data(), text.size()); }

/// May interrupt the allocator, so it allocates nothing; that leaves the names mangled.
void sigusr1_backtrace_handler(int) {
  int saved_errno = errno;
  Frames frames;
  int count = backtrace(frames.data(), frames.size());
  say("\n--- SIGUSR1 received: backtrace ---\n");
  backtrace_symbols_fd(frames.data(), count, STDERR_FILENO);
  say("\n--- end backtrace ---\n");
  errno = saved_errno;
}

}  // namespace

void install_backtrace_signal() {
  // The first call loads the unwinder, which a handler must not do.
  Frames frames;
  backtrace(frames.data(), 1);

  struct sigaction action{};
  action.sa_handler = sigusr1_backtrace_handler;
  action.sa_flags = SA_RESTART;
  sigaction(SIGUSR1, &action, nullptr);
}

}  // namespace quovix
