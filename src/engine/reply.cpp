/*
 * Turns a callback into an awaited result: the handler given to `start` feeds a one-shot channel,
 * read until a deadline.
 */
#include "engine/reply.h"

#include "base/channel.h"
#include "base/json.h"

namespace quovix::engine {

Task<DevToolsResult> await_reply(Duration timeout, std::function<void(OnReply)> start) {
  Oneshot<DevToolsResult> reply;
  start(
      [sender = reply.sender()](DevToolsResult result) mutable { sender.send(std::move(result)); });
  if (auto result = co_await reply.receive(deadline_after(timeout))) co_return std::move(*result);
  // A closed channel means the handler was destroyed without being called.
  co_return std::unexpected(reply.is_closed() ? DevToolsError{DevToolsError::Kind::ChannelClosed}
                                              : DevToolsError::timeout(timeout));
}

}  // namespace quovix::engine
