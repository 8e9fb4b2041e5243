#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/json_stream.h"
#include "engine/chromium_process.h"
#include "engine/reply.h"

namespace quovix::engine {

struct ProtocolEvent {
  const std::string& session;  ///< Empty for the browser's own.
  const std::string& method;
  Json& params;
};

/// Takes a run of whole base64 groups.
using OnBase64 = std::function<void(std::string_view)>;

/// The DevTools protocol over a socket: JSON messages, each ended by a NUL. Engine thread only.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  explicit Connection(Socket socket);
  ~Connection();

  /// `on_broken` is called when the other side goes away.
  void listen(std::function<void(const ProtocolEvent&)> on_event, std::function<void()> on_broken);

  /// `on_reply` is called once: with the answer, or when the session or the connection ends.
  void call(const std::string& session, std::string_view method, Json params,
            OnReply on_reply = {});

  /// Calls a method of the browser whose result begins with a base64 member "body". Most of a long
  /// one goes to `on_body` as it arrives, so that it is never held whole; the answer has the rest.
  void call_for_body(std::string_view method, Json params, OnBase64 on_body, OnReply on_reply);

  /// Calls a method whose result goes to `on_result` as it arrives, so that it is never held
  /// whole; nor is a long string of it, when `on_result` hears strings in parts. (An answer whose
  /// id follows its result, which Chromium does not write, is built whole first.) Everything but
  /// the strings heard in parts counts against the bound of a message's size. `on_reply` then gets
  /// an empty object, or the failure. Once `on_reply` has been called, however the call ended,
  /// `on_result` hears nothing more.
  void call_streamed(const std::string& session, std::string_view method, Json params,
                     std::shared_ptr<JsonEvents> on_result, OnReply on_reply);

  /// Whether anything has arrived since this was last asked.
  bool has_heard() { return std::exchange(has_heard_, false); }

  /// Fails a session's open calls, which Chromium would never answer.
  void abandon(const std::string& session);

  void close();

 private:
  struct PendingCall {
    std::string session;
    OnReply on_reply;
    OnBase64 on_body = {};
    std::shared_ptr<JsonEvents> on_result = {};
  };
  class StreamedAnswer;
  class Message;

  void read();
  void take(std::string_view bytes);
  void dispatch(Json& message);
  void answer(int32_t id, DevToolsResult result);
  void write();
  void report_broken();

  Socket socket_;
  std::function<void(const ProtocolEvent&)> on_event_;
  std::function<void()> on_broken_;
  std::vector<char> read_buffer_;
  std::unique_ptr<Message> message_;  ///< The one being read.
  bool has_heard_ = false;
  std::deque<std::string> outbox_;
  int32_t last_id_ = 0;
  std::map<int32_t, PendingCall> pending_;
};

}  // namespace quovix::engine
