// Usage: connection_read_bench [RUNS [WORD]]. Prints how long the DevTools connection takes to read
// each kind of large message that Chromium sends (those whose name has WORD), the best of RUNS (5).
#include <boost/asio/io_context.hpp>
#include <boost/asio/local/connect_pair.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "base/json.h"
#include "engine/connection.h"

namespace {

using namespace quovix;
using Seconds = std::chrono::duration<double>;

/// A node of a document as `DOM.getDocument` describes it, with `depth` levels of children below.
std::string dom_node(int& next_id, int depth) {
  // The id is taken before the children are made, so a node comes before its descendants in both
  // ids and text. With four children a level, depth 8 gives 87,381 nodes.
  const int id = ++next_id;
  std::string node =
      fmt::format(R"({{"nodeId":{},"parentId":{},"backendNodeId":{},"nodeType":1,"nodeName":"DIV",)"
                  R"("localName":"div","nodeValue":"","childNodeCount":4,)"
                  R"("attributes":["class","item item-{} caf\u00e9","data-x","{}"])",
                  id, id - 1, id + 100000, id % 97, id * 7);
  if (depth > 0) {
    node += R"(,"children":[)";
    for (int child = 0; child < 4; ++child) {
      if (child > 0) node += ',';
      node += dom_node(next_id, depth - 1);
    }
    node += ']';
  }
  return node + '}';
}

// The NUL is added as a char, which counts towards the string's size; a string literal holding
// just a NUL would add nothing.
std::string answer(int id, const std::string& result) {
  return fmt::format(R"({{"id":{},"result":{}}})", id, result) + '\0';
}

struct Kind {
  std::string name;
  std::string bytes;  ///< The messages, each ended by a NUL.
  int calls = 0;      ///< How many of them answer calls; the rest are events.
  // Chooses how read_once() makes the call: for the whole result, for a body handed over in
  // pieces, or for a result told to a reader as events.
  enum class Call : uint8_t { Plain, Body, Streamed } call = Call::Plain;
};

std::vector<Kind> kinds() {
  int next_id = 0;
  const std::string document = R"({"root":)" + dom_node(next_id, 8) + "}";
  std::string text = R"({"result":{"type":"string","value":")";
  // In a raw string the escapes stay as backslash sequences, so the reader has to decode quotes,
  // an accented letter and a surrogate pair in each line.
  for (int i = 0; i < 400'000; ++i) text += R"(line of page text, \"quoted\" \u00e9\ud83d\ude00\n)";
  text += R"("}})";
  std::string body = R"({"body":")";
  // Ten million groups of four characters make 40 MB of base64 with no padding.
  for (int i = 0; i < 10'000'000; ++i) body += "QUJD";
  body += R"(","base64Encoded":true})";
  std::string events;
  // read_once() waits for exactly this many events, so the two numbers must change together. For i
  // = 301 the request id is 1000.301, the timestamp 1301.125 and the line number 1.
  for (int i = 0; i < 20'000; ++i) {
    events += fmt::format(
        R"({{"method":"Network.requestWillBeSent","params":{{"requestId":"{}.{}","loaderId":)"
        R"("8A2F1C","documentURL":"https://example.org/","request":{{"url":)"
        R"("https://example.org/assets/{}.js?v=1","method":"GET","headers":{{"User-Agent":)"
        R"("Mozilla/5.0 X11; Linux x86_64","Accept":"*/*","Referer":"https://example.org/"}},)"
        R"("initialPriority":"High","referrerPolicy":"strict-origin-when-cross-origin"}},)"
        R"("timestamp":{}.125,"wallTime":1735480000.5,"initiator":{{"type":"parser",)"
        R"("url":"https://example.org/","lineNumber":{}}},"type":"Script","frameId":"F1",)"
        R"("hasUserGesture":false}},"sessionId":"5A0B"}})",
        1000, i, i, 1000 + i, i % 300);
    events += '\0';
  }
  // Each answer carries id 1, for the first call on the fresh connection that read_once() makes in
  // each run.
  return {
      {.name = fmt::format("document, {:.1f} MB", document.size() / 1e6),
       .bytes = answer(1, document),
       .calls = 1},
      {.name = fmt::format("text, {:.1f} MB", text.size() / 1e6),
       .bytes = answer(1, text),
       .calls = 1},
      {.name = fmt::format("body, {:.1f} MB", body.size() / 1e6),
       .bytes = answer(1, body),
       .calls = 1,
       .call = Kind::Call::Body},
      {.name = fmt::format("20,000 events, {:.1f} MB", events.size() / 1e6), .bytes = events},
      {.name = fmt::format("document streamed, {:.1f} MB", document.size() / 1e6),
       .bytes = answer(1, document),
       .calls = 1,
       .call = Kind::Call::Streamed},
  };
}

/// Hears a streamed result and keeps nothing.
class Ignored final : public JsonEvents {
 public:
  void begin_object() override {}
  void key(std::string_view) override {}
  void end_object() override {}
  void begin_array() override {}
  void end_array() override {}
  void scalar(const JsonScalar&) override {}
};

/// Seconds from the first byte written until the last message has been handled.
double read_once(const Kind& kind) {
  asio::io_context io;
  engine::Socket ours(io);
  engine::Socket chromium(io);
  asio::local::connect_pair(ours, chromium);
  auto connection = std::make_shared<engine::Connection>(std::move(ours));
  // Counts down replies, or events for the kind without calls. Set too high, the loop below would
  // wait for messages that never come; too low, the clock would stop early.
  int left = kind.calls > 0 ? kind.calls : 20'000;
  size_t body_bytes = 0;
  connection->listen([&](const engine::ProtocolEvent&) { --left; }, [] {});
  // A failed call counts as handled too; otherwise the loop would never end.
  const auto on_reply = [&](engine::DevToolsResult result) {
    if (!result) fmt::print(stderr, "{}: {}\n", kind.name, to_string(result.error()));
    --left;
  };
  for (int call = 0; call < kind.calls; ++call) {
    if (kind.call == Kind::Call::Body) {
      connection->call_for_body(
          "Fetch.getResponseBody", {}, [&](std::string_view piece) { body_bytes += piece.size(); },
          on_reply);
    } else if (kind.call == Kind::Call::Streamed) {
      connection->call_streamed("", "DOM.getDocument", {}, std::make_shared<Ignored>(), on_reply);
    } else {
      connection->call("", "DOM.getDocument", {}, on_reply);
    }
  }
  const auto start = std::chrono::steady_clock::now();
  // The write blocks once the socket's buffer is full, so it needs its own thread while this one
  // reads; on one thread both would stall. Taking an error code keeps a failed write from
  // throwing, which in a thread would end the program.
  std::thread writer([&] {
    boost::system::error_code ignored;
    asio::write(chromium, asio::buffer(kind.bytes), ignored);
  });
  while (left > 0) io.run_one();
  const Seconds taken = std::chrono::steady_clock::now() - start;
  writer.join();
  connection->close();
  return taken.count();
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::stoi(argv[1]) : 5;
  // An empty word is part of each name, so without one all kinds run.
  const std::string_view word = argc > 2 ? argv[2] : "";
  for (const auto& kind : kinds()) {
    if (!kind.name.contains(word)) continue;
    double best = 1e9;
    // Other work on the machine can only add time, so the fastest run is nearest the true cost.
    for (int run = 0; run < runs; ++run) best = std::min(best, read_once(kind));
    fmt::print("{:<30} {:8.1f} ms  {:6.0f} MB/s\n", kind.name, best * 1e3,
               kind.bytes.size() / best / 1e6);
  }
}
