#include "mcp/stdio_transport.h"

#include <poll.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <list>
#include <thread>

#include "base/channel.h"
#include "base/text.h"
#include "base/thread.h"
#include "base/utility.h"
#include "mcp/mcp_session.h"

namespace quovix {
namespace {

using Lines = Channel<std::string>;

/// How long the last replies may take to be written once every request has been answered. A
/// client that closes its input still waits for the answers to what it asked.
constexpr Duration kGrace = 2s;

// The two descriptors may be shared with other processes, so they stay blocking and each gets a
// thread.

void read_lines(const Lines& lines, const std::stop_token& stop) {
  ScopeExit close([&] { lines.close(); });
  std::string line;
  std::array<char, 64 * 1024> buffer;
  while (wait_for_descriptor(STDIN_FILENO, POLLIN, stop) != 0) {
    auto count = read(STDIN_FILENO, buffer.data(), buffer.size());
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (count <= 0) break;
    std::string_view rest(buffer.data(), count);
    for (; auto parts = split_once(rest, "\n"); rest = parts->second)
      lines.send_blocking(std::exchange(line, {}).append(parts->first), stop);
    line += rest;
  }
  lines.send(std::move(line));
}

void write_lines(const Lines& lines, const std::stop_token& stop) {
  while (auto line = lines.receive_blocking(stop)) {
    *line += '\n';
    // A pipe that is ready takes this much without blocking. One that has lost its reader shows
    // an error here, before a write could raise SIGPIPE.
    for (std::size_t sent = 0; sent < line->size(); sent += PIPE_BUF) {
      if (wait_for_descriptor(STDOUT_FILENO, POLLOUT, stop) != POLLOUT ||
          !write_all(STDOUT_FILENO, std::string_view(*line).substr(sent, PIPE_BUF)))
        return;
    }
  }
}

Task<> answer(std::shared_ptr<McpSession> session, RpcMessage request, Lines output) {
  if (auto reply = co_await session->answer(request)) output.send(std::move(*reply));
}

/// False when the input ends before the client has begun with `initialize`. Until then it may
/// only ping; a line that would be refused later is refused as it would be then, and a request
/// that could be served later is refused as too early.
Task<bool> shake_hands(std::shared_ptr<McpSession> session, Lines input, Lines output) {
  while (auto line = co_await input.receive()) {
    if (trim(*line).empty()) continue;
    auto message = co_await on_pool([&] { return RpcMessage::parse(*line); });
    if (!message) {
      output.send(std::move(message.error()));
    } else if (!message->is_request()) {
      session->notify(*message);
    } else if (message->is_initialize() || message->method == "ping" ||
               !McpSession::serves(message->method)) {
      co_await answer(session, *message, output);
      if (session->is_initialized()) co_return true;
    } else {
      output.send(rpc_reply(
          message->id, std::unexpected(RpcError{RpcError::InvalidRequest,
                                                "the session is not initialized: send initialize "
                                                "first"})));
    }
  }
  co_return false;
}

Task<> join_all(const std::list<Job>& jobs) {
  for (const auto& job : jobs) co_await job.join();
}

Task<> serve_requests(std::shared_ptr<McpSession> session, Lines input, Lines output) {
  auto executor = co_await asio::this_coro::executor;
  std::list<Job> running;
  while (auto line = co_await input.receive()) {
    if (trim(*line).empty()) continue;
    running.remove_if(std::mem_fn(&Job::finished));
    auto message = co_await on_pool([&] { return RpcMessage::parse(*line); });
    if (!message)
      output.send(std::move(message.error()));
    else if (message->is_request())
      running.emplace_back(executor, answer(session, std::move(*message), output));
    else
      session->notify(*message);
  }
  // Each ends within its own time-out; a client that stops taking replies cancels them all.
  co_await join_all(running);
}

Task<> converse(std::shared_ptr<McpSession> session, Lines input, Lines output) {
  if (co_await shake_hands(session, input, output)) co_await serve_requests(session, input, output);
  output.close();
  co_await sleep_for(kGrace);
}

}  // namespace

Task<> serve_mcp_stdio(std::shared_ptr<ServerState> state) {
  Lines input(16);
  Lines output;
  std::jthread reader([&](const std::stop_token& stop) { read_lines(input, stop); });
  // A client that stops taking replies is noticed also while none is due, so that what it asked
  // is not left to run to its time-out for nobody.
  std::jthread watcher([&](const std::stop_token& stop) {
    if (wait_for_descriptor(STDOUT_FILENO, 0, stop) != 0) output.close();
  });
  // The writer ends first when it has sent the last reply or has lost its reader.
  co_await race(
      on_thread("mcp-output", [&](const std::stop_token& stop) { write_lines(output, stop); }),
      converse(std::make_shared<McpSession>(std::move(state)), input, output));
}

}  // namespace quovix
