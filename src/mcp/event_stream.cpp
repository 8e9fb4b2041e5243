/*
 * Streams one message as a server-sent event: a producer job sends a retry hint and then the
 * result through a channel, while `next` hands them to the client.
 */
#include "mcp/event_stream.h"

#include "base/channel.h"
#include "base/utility.h"

namespace quovix {
namespace {

class EventStream : public http::Body {
 public:
  EventStream(const Executor& executor, Task<std::optional<std::string>> message)
      : producer_(executor, produce(std::move(message), events_)) {}

  std::optional<std::uint64_t> size() const override { return std::nullopt; }

  Task<Result<std::string>> next() override {
    if (auto event = co_await events_.receive(deadline_after(15s))) co_return std::move(*event);
    // An empty string marks the end of the body. After 15 s without an event, a comment goes out
    // instead.
    co_return events_.is_closed() ? "" : ":\n\n";
  }

 private:
  static Task<> produce(Task<std::optional<std::string>> message, Channel<std::string> events) {
    // Closes the channel on every way out, including a message without a result.
    ScopeExit close([&] { events.close(); });
    events.send("retry: 3000\n\n");
    if (auto data = co_await std::move(message)) events.send("data: " + *data + "\n\n");
  }

  // Must stay above `producer_`, whose initializer uses it.
  Channel<std::string> events_;
  Job producer_;
};

}  // namespace

http::Response event_stream(const Executor& executor, Task<std::optional<std::string>> message) {
  http::Response response(200);
  response.add_header("Content-Type", "text/event-stream");
  response.add_header("Cache-Control", "no-cache");
  response.add_header("X-Accel-Buffering", "no");
  response.body = std::make_unique<EventStream>(executor, std::move(message));
  return response;
}

}  // namespace quovix
