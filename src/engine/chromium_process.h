#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <sys/types.h>

#include <memory>
#include <string>

#include "base/file.h"
#include "base/task.h"
#include "engine/options.h"

namespace quovix::engine {

using Socket = asio::local::stream_protocol::socket;

/// One Chromium with all its helper processes, in a session of its own so that a terminal's
/// signals do not reach it. It ends by itself when the DevTools socket closes, which covers every
/// way in which this program can die.
class ChromiumProcess : public std::enable_shared_from_this<ChromiumProcess> {
 public:
  /// Connects `devtools` to the new process.
  static Result<std::shared_ptr<ChromiumProcess>> spawn(asio::io_context& io,
                                                        const EngineOptions& options,
                                                        Socket& devtools);

  ChromiumProcess(asio::io_context& io, TempPath profile, bool forward_log);
  ~ChromiumProcess();

  /// Collects helpers that ended after their parent.
  void reap_orphans() const;

  /// Ends every process, waits for them and removes the profile.
  void kill();

  /// The last lines that Chromium wrote to its standard error.
  std::string last_words() const;

  /// Chromium's own temporary folder, inside its profile.
  const fs::path& temp_dir() const { return profile_.path(); }

 private:
  void watch_log();
  bool drain_log();

  TempPath profile_;
  const bool forward_log_;
  pid_t group_ = 0;
  Socket log_;
  std::string log_tail_;
};

/// Ends every Chromium of this process and waits for them, from any thread: for a process that is
/// about to end without unwinding, and so removes the profiles by other means.
void kill_every_chromium();

}  // namespace quovix::engine
