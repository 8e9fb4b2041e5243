#pragma once

#include <boost/asio/steady_timer.hpp>

#include <list>
#include <memory>
#include <string>
#include <unordered_map>

#include "base/json.h"
#include "engine/chromium_process.h"
#include "engine/connection.h"
#include "engine/options.h"

namespace quovix::engine {

class Tab;

/// One running Chromium. It hands each event and each paused request to the tab it belongs to.
/// Engine thread only.
class Browser : public std::enable_shared_from_this<Browser> {
 public:
  static Result<std::shared_ptr<Browser>> launch(std::shared_ptr<asio::io_context> io,
                                                 const EngineOptions& options);

  Browser(asio::io_context& io, const EngineOptions& options);

  const std::weak_ptr<asio::io_context>& io() const { return io_; }
  const EngineOptions& options() const { return options_; }
  Connection& connection() { return *connection_; }

  bool is_running() const { return running_; }
  bool has_had_tabs() const { return has_had_tabs_; }

  /// The memory that Chromium's main process takes up; 0 when that is not known.
  uint64_t resident_bytes() const;

  /// Where Chromium keeps its temporary files, such as a download before it is named.
  const fs::path& temp_dir() const;

  /// The error includes what Chromium last said.
  Task<Result<>> check_answers();

  /// A blank tab in a new context, whose WebSockets go through `proxy` when there is one.
  Task<Result<std::shared_ptr<Tab>>> open_tab(const std::optional<ContextProxy>& proxy);
  void close_tab(const Tab& tab);

  /// Has Chromium end when its tab is closed.
  void end_with_tab() { ends_with_tab_ = true; }

  /// Ends Chromium, and fails every call and every tab.
  void shut_down();

  /// Routes the requests that were waiting to learn whose frame they come from.
  void retry_strays();

 private:
  /// A paused request from a frame that no tab knows of yet.
  struct Stray {
    Json params;
    asio::steady_timer deadline;
  };

  Task<DevToolsResult> ask(std::string session, std::string method, Json params);
  std::string explain(const DevToolsError& error);
  void learn_process_id();
  void watch_for_silence(int silent_beats);
  void on_event(const ProtocolEvent& event);
  void on_attached(const Json& params);
  void on_target_changed(const Json& params);
  void on_target_crashed(const Json& params);
  void on_detached(const std::string& session);
  void hold_stray(Json params);
  std::shared_ptr<Tab> tab_of_frame(const Json& params) const;

  std::weak_ptr<asio::io_context> io_;
  asio::io_context::executor_type executor_;
  const EngineOptions options_;
  std::shared_ptr<ChromiumProcess> process_;
  std::shared_ptr<Connection> connection_;
  std::unordered_map<std::string, std::shared_ptr<Tab>> tabs_by_context_;
  std::unordered_map<std::string, std::shared_ptr<Tab>> tabs_by_session_;
  std::list<std::shared_ptr<Stray>> strays_;
  asio::steady_timer heartbeat_;
  int64_t process_id_ = 0;
  bool running_ = true;
  bool has_had_tabs_ = false;
  bool ends_with_tab_ = false;
};

}  // namespace quovix::engine
