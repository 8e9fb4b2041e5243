#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "engine/connection.h"
#include "engine/page.h"

namespace quovix::engine {

class Browser;
class Traffic;

/// The engine thread's side of a `Page`: a browser context with its page and every frame, worker
/// and pop-up that the page gives rise to. Other threads use only the executor and the ids.
class Tab : public std::enable_shared_from_this<Tab> {
 public:
  Tab(std::shared_ptr<Browser> browser, asio::io_context::executor_type executor,
      std::string context_id);
  ~Tab();

  asio::io_context::executor_type executor() const { return executor_; }
  const std::string& context_id() const { return context_id_; }
  const std::string& main_frame_id() const { return main_frame_id_; }
  const std::string& session() const { return session_; }

  Browser& browser() { return *browser_; }
  Traffic& traffic() { return *traffic_; }
  bool is_usable() const { return usable_; }

  /// Hands the blank tab to its user.
  void configure(const PageOptions& options, PageHandlers handlers);

  /// Calls a method of `session`, which is empty for the browser's.
  void call(const std::string& session, std::string_view method, Json params,
            OnReply on_reply = {});
  /// The same, with the result streamed to `on_result` (see `Connection::call_streamed`).
  void call_streamed(std::string_view method, Json params, std::shared_ptr<JsonEvents> on_result,
                     OnReply on_reply);
  void subscribe(std::string event, EventHandler handler);
  void close();

  /// Turns the network domain of the tab's own session off and on again (see `Page`).
  void renew_network_domain(OnReply on_reply);

  /// Takes in a target of this context while it waits to start. The first page is the tab's own.
  void adopt(const std::string& session, const std::string& target_id, const std::string& type);
  void on_event(const ProtocolEvent& event);
  /// What the browser's session says of a target of this context as it changes.
  void on_target_changed(const Json& target_info);
  void on_target_gone(const std::string& session);
  /// How the renderer of the tab's own page ended, as the browser's session tells it.
  void on_renderer_ended(std::string_view status, int code);
  void lose(std::string_view reason);

  /// A worker's requests name its target in place of a frame.
  bool owns_frame(const std::string& frame_id) const { return frames_.contains(frame_id); }
  bool is_pop_up(const std::string& frame_id) const { return pop_ups_.contains(frame_id); }
  /// Called as a pop-up's first request is paused.
  void note_pop_up_request(const std::string& frame_id);
  /// Closes a pop-up without holding up the renderer that it shares with its opener.
  void close_pop_up(const std::string& target_id);
  bool is_service_worker(const std::string& frame_id) const {
    return service_workers_.contains(frame_id);
  }

 private:
  void add_frame(const std::string& frame_id);
  void minimize(const std::string& target_id, OnReply then = {});
  void close_empty_pop_ups();
  void enable_network(const std::string& session, OnReply on_reply = {});
  void on_crashed(const std::string& session);
  void answer_dialog(const ProtocolEvent& event);
  void retire();

  const std::shared_ptr<Browser> browser_;
  const asio::io_context::executor_type executor_;
  const std::string context_id_;
  std::string session_;
  std::string main_frame_id_;
  std::unordered_map<std::string, std::string> targets_;  ///< Target ids by session.
  std::unordered_set<std::string> frames_;
  /// An empty pop-up has shown a document before any request of its own; it is kept, minimized,
  /// for its opener may still send it somewhere.
  enum class PopUp { Opening, Empty, Requested, Closing };
  std::unordered_map<std::string, PopUp> pop_ups_;
  std::unordered_set<std::string> service_workers_;
  std::unique_ptr<Traffic> traffic_;
  std::unordered_multimap<std::string, EventHandler> subscribers_;
  std::function<void(std::string_view)> on_lost_;
  std::function<bool()> restarts_after_crash_;
  std::string renderer_end_;  ///< Empty until Chromium has said how the renderer ended.
  bool usable_ = true;
};

/// What a page's user is told of a renderer that ended with a termination status of Chromium's.
std::string describe_renderer_end(std::string_view status, int code);

}  // namespace quovix::engine
