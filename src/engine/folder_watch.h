#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>

#include <filesystem>
#include <functional>
#include <memory>

#include "base/task.h"

namespace quovix::engine {

/// Calls back each time a file in a folder is written to, so that what a file holds can be known
/// as soon as it changes. Writes that come close together are reported once. The callback may
/// destroy the watch. Engine thread only.
class FolderWatch {
 public:
  /// Without a watch (the folder is gone, or no more can be had), it calls back never.
  FolderWatch(asio::io_context::executor_type executor, const std::filesystem::path& folder,
              std::function<void()> on_write);
  ~FolderWatch();

  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

 private:
  void wait();

  asio::posix::stream_descriptor events_;
  std::function<void()> on_write_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quovix::engine
