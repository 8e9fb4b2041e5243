#include "engine/folder_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <tuple>

#include "base/log.h"

namespace quovix::engine {

FolderWatch::FolderWatch(asio::io_context::executor_type executor,
                         const std::filesystem::path& folder, std::function<void()> on_write)
    : events_(executor), on_write_(std::move(on_write)) {
  const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) {
    log::warn("Cannot watch downloads as they are written: {}", std::strerror(errno));
    return;
  }
  if (inotify_add_watch(fd, folder.c_str(), IN_MODIFY) < 0) {
    log::warn("Cannot watch downloads as they are written: {}", std::strerror(errno));
    ::close(fd);
    return;
  }
  events_.assign(fd);
  wait();
}

FolderWatch::~FolderWatch() {
  boost::system::error_code ignored;
  std::ignore = events_.close(ignored);
}

void FolderWatch::wait() {
  // A wake that was already due when the watch was destroyed still comes, with no error.
  events_.async_wait(asio::posix::stream_descriptor::wait_read,
                     [this, alive = std::weak_ptr(alive_)](const boost::system::error_code& error) {
                       if (error || alive.expired()) return;
                       std::array<char, 16384> events;
                       while (::read(events_.native_handle(), events.data(), events.size()) > 0) {
                       }
                       wait();
                       // A copy, which outlives the watch if the callback destroys it.
                       const auto on_write = on_write_;
                       on_write();
                     });
}

}  // namespace quovix::engine
