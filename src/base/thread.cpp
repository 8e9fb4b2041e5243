/*
 * Names the calling thread, and blocks it for a time or until a descriptor is ready, ending early
 * on a stop request.
 */
#include "base/thread.h"

#include <poll.h>
#include <pthread.h>

#include <string>

#include "base/condition.h"

namespace quovix {

void set_thread_name(std::string_view name) {
  // The call refuses longer names and does not shorten them.
  pthread_setname_np(pthread_self(), std::string(name.substr(0, 15)).c_str());
}

bool sleep_blocking(Duration duration, const std::stop_token& stop) {
  Event().wait_blocking(stop, deadline_after(duration));
  return !stop.stop_requested();
}

short wait_for_descriptor(int fd, short events, const std::stop_token& stop) {
  // `poll` cannot watch a stop token, so it wakes this often to let the loop check.
  constexpr int kStopCheckMilliseconds = 50;
  pollfd entry{.fd = fd, .events = events};
  while (!stop.stop_requested())
    if (poll(&entry, 1, kStopCheckMilliseconds) > 0) return entry.revents;
  return 0;
}

}  // namespace quovix
