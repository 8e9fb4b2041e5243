#include "engine/connection.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/local/connect_pair.hpp>
#include <boost/asio/write.hpp>

#include <array>

#include "base/json.h"
#include "fuzz.h"

// Whatever Chromium sends, cut wherever the first byte says, each call is answered once, at the
// latest when the connection closes, and a body is handed on in whole base64 groups.
void quovix::fuzz(std::string_view input) {
  if (input.empty()) return;
  const size_t piece = static_cast<unsigned char>(input[0]) % 64 + 1;
  const auto messages = input.substr(1);

  asio::io_context io;
  engine::Socket ours(io);
  engine::Socket chromium(io);
  asio::local::connect_pair(ours, chromium);
  auto connection = std::make_shared<engine::Connection>(std::move(ours));
  connection->listen([](const engine::ProtocolEvent&) {}, [] {});
  std::array<int, 3> answers{};
  const auto count = [&](size_t call) {
    return [&, call](engine::DevToolsResult) { ++answers[call]; };
  };
  connection->call("", "A", {}, count(0));
  connection->call_for_body(
      "B", {}, [](std::string_view body) { require(body.size() % 4 == 0); }, count(1));
  connection->call_streamed("", "C", {}, std::make_shared<JsonBuilder>(), count(2));

  for (size_t at = 0; at < messages.size(); at += piece) {
    asio::write(chromium, asio::buffer(messages.substr(at, piece)));
    while (io.poll() > 0) {
    }
  }
  for (int answered : answers) require(answered <= 1);
  connection->close();
  for (int answered : answers) require(answered == 1);
}
