#include "engine/connection.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/local/connect_pair.hpp>
#include <boost/asio/write.hpp>
#include <gtest/gtest.h>

#include <thread>

#include "base/json.h"

namespace quovix::engine {
namespace {

/// Writes down what it hears.
class Heard final : public JsonEvents {
 public:
  std::string text;

  void begin_object() override { text += '{'; }
  void key(std::string_view name) override { text += fmt::format("{}:", name); }
  void end_object() override { text += '}'; }
  void begin_array() override { text += '['; }
  void end_array() override { text += ']'; }
  void scalar(const JsonScalar& value) override {
    if (value == JsonScalar(nullptr)) {
      text += "null;";
    } else {
      std::visit([&](const auto& scalar) { text += fmt::format("{};", scalar); }, value);
    }
  }
};

/// A connection whose other end the test plays, as Chromium.
class ConnectionTest : public testing::Test {
 protected:
  void SetUp() override { connect(); }

  void TearDown() override { connection_->close(); }

  /// A new connection, whose calls are numbered from 1.
  void connect() {
    if (connection_) connection_->close();
    chromium_ = Socket(io_);
    Socket ours(io_);
    asio::local::connect_pair(ours, chromium_);
    connection_ = std::make_shared<Connection>(std::move(ours));
    connection_->listen(
        [this](const ProtocolEvent& event) {
          heard_.push_back(
              fmt::format("{} {} {}", event.session, event.method, dump_json(event.params)));
        },
        [] {});
  }

  /// The outcome of a call, once it has come.
  OnReply keep(std::string& outcome) {
    return [&outcome](DevToolsResult result) {
      outcome = result ? dump_json(*result) : debug_form(result.error());
    };
  }

  /// Sends `messages`, each ended by a NUL, in pieces of `piece` bytes that the connection reads
  /// one by one.
  void send(std::string messages, size_t piece) {
    std::ranges::replace(messages, '|', '\0');
    for (size_t at = 0; at < messages.size(); at += piece) {
      asio::write(chromium_, asio::buffer(messages.substr(at, piece)));
      while (!connection_->has_heard()) io_.run_one();
    }
  }

  asio::io_context io_;
  Socket chromium_{io_};
  std::shared_ptr<Connection> connection_;
  std::vector<std::string> heard_;
};

// However a message is cut, and whichever member of an answer comes first, every kind of call gets
// its answer whole and the same, lone surrogates made U+FFFD.
TEST_F(ConnectionTest, AnswersEveryKindOfCallHoweverItsMessagesAreCut) {
  struct Case {
    std::string_view name;
    std::string answers;  ///< Of calls 1, 2 and 3, and an event.
  };
  const std::array<Case, 2> cases{{
      {"id first",
       R"({"id":1,"result":{"value":"a\ud800b\ud83d\ude00\\ud800","n":[18446744073709551615,-1,2.5]}}|)"
       R"({"id":2,"result":{"body":"QUJDREVGR0hJ","base64Encoded":true}}|)"
       R"({"id":3,"result":{"tree":[1,"\udc00x",{"a":null}]},"sessionId":"S"}|)"
       R"({"method":"Page.loaded","params":{"t":1e19},"sessionId":"S"}|)"},
      {"id last",
       R"({"result":{"value":"a\ud800b\ud83d\ude00\\ud800","n":[18446744073709551615,-1,2.5]},"id":1}|)"
       R"({"result":{"body":"QUJDREVGR0hJ","base64Encoded":true},"id":2}|)"
       R"({"result":{"tree":[1,"\udc00x",{"a":null}]},"sessionId":"S","id":3}|)"
       R"({"params":{"t":1e19},"method":"Page.loaded","sessionId":"S"}|)"},
  }};
  for (const auto& [name, answers] : cases) {
    for (size_t piece : {1, 2, 3, 5, 8, 13, 1000}) {
      SCOPED_TRACE(fmt::format("{}, in pieces of {}", name, piece));
      connect();
      std::string plain, body, streamed, pieces;
      connection_->call("", "A", {}, keep(plain));
      connection_->call_for_body(
          "B", {}, [&](std::string_view part) { pieces += fmt::format("{}.", part); }, keep(body));
      auto tree = std::make_shared<Heard>();
      connection_->call_streamed("S", "C", {}, tree, keep(streamed));
      heard_.clear();
      send(answers, piece);
      EXPECT_EQ(plain, R"({"value":"a)"
                       "\xEF\xBF\xBD"
                       "b\xF0\x9F\x98\x80"
                       R"(\\ud800","n":[18446744073709551615,-1,2.5]})");
      // A body is handed on in whole groups as it comes; the answer has the rest.
      std::string whole_body;
      for (auto part : std::views::split(pieces, '.')) {
        EXPECT_EQ(part.size() % 4, 0U) << pieces;
        whole_body += std::string_view(part);
      }
      const auto rest = Json::parse(body).at("body").get<std::string>();
      EXPECT_EQ(whole_body + rest, "QUJDREVGR0hJ");
      if (name == "id first" && piece < 12) EXPECT_FALSE(pieces.empty());
      EXPECT_EQ(streamed, "{}");
      EXPECT_EQ(tree->text, "{tree:[1;\xEF\xBF\xBDx;{a:null;}]}");
      EXPECT_EQ(heard_, std::vector<std::string>{R"(S Page.loaded {"t":1e+19})"});
    }
  }
}

// A message that cannot be read fails its call, if its head names one, and the next is read.
TEST_F(ConnectionTest, FailsTheCallOfAMessageThatCannotBeRead) {
  const std::array<std::string_view, 6> unreadable{
      R"({"id":1,"result":[1,]})",
      R"({"id":1,"result":{"v":"a)"
      "\xFF"
      R"("}})",
      R"({"id":1,"result":"\u12"})",
      R"({"id":1,"result":{"a":"b"})",
      R"({"id":1,"result":"a)"
      "\x01"
      R"("})",
      R"({"id":1)",
  };
  for (size_t piece : {1, 4, 1000}) {
    for (auto message : unreadable) {
      SCOPED_TRACE(fmt::format("{}, in pieces of {}", message, piece));
      connect();
      std::string plain, body, streamed, next;
      connection_->call("", "A", {}, keep(plain));
      send(std::string(message) + "|", piece);
      EXPECT_EQ(plain, R"(MethodFailed("The result is too large or not JSON"))");
      connection_->call_for_body("B", {}, [](std::string_view) {}, keep(body));
      send(std::string(message).replace(6, 1, "2") + "|", piece);
      EXPECT_EQ(body, R"(MethodFailed("The result is too large or not JSON"))");
      connection_->call_streamed("", "C", {}, std::make_shared<Heard>(), keep(streamed));
      send(std::string(message).replace(6, 1, "3") + "|", piece);
      // A streamed result is not checked for UTF-8.
      if (message.contains('\xFF')) {
        EXPECT_EQ(streamed, "{}");
      } else {
        EXPECT_TRUE(streamed.starts_with(R"(MethodFailed("The result is not JSON: )")) << streamed;
      }
      connection_->call("", "D", {}, keep(next));
      send(R"({"id":4,"result":{}}|)", piece);
      EXPECT_EQ(next, "{}");
    }
  }
}

// An id that is not a call's own, though it would be narrowed or rounded to one, answers no call,
// wherever it stands in the message and whichever kind of call it would have reached.
TEST_F(ConnectionTest, AnswersNoCallWithAnotherId) {
  const std::array<std::string_view, 11> strangers{
      R"({"id":4294967297,"result":{"n":1}})",
      R"({"result":{"n":1},"id":4294967297})",
      R"({"id":1.5,"result":[1,]})",
      R"({"id":00000000000000000000000001234,"result":[1,]})",
      R"({"result":{"n":1},"id":-4294967295})",
      R"({"result":{"n":1},"id":1.5})",
      R"({"result":{"n":1},"id":"1"})",
      R"({"id":4294967298,"result":{"body":"QUJD"}})",
      R"({"result":{"body":"QUJD"},"id":4294967298})",
      R"({"id":4294967299,"result":{"n":1}})",
      R"({"result":{"n":1},"id":4294967299})",
  };
  for (size_t piece : {3, 1000}) {
    SCOPED_TRACE(fmt::format("in pieces of {}", piece));
    connect();
    std::string plain, body, streamed, pieces;
    connection_->call("", "A", {}, keep(plain));
    connection_->call_for_body("B", {}, [&](std::string_view part) { pieces += part; }, keep(body));
    auto result = std::make_shared<Heard>();
    connection_->call_streamed("", "C", {}, result, keep(streamed));
    for (auto message : strangers) send(std::string(message) + "|", piece);
    EXPECT_EQ(plain, "");
    EXPECT_EQ(body + pieces, "");
    EXPECT_EQ(streamed + result->text, "");
    send(R"({"result":{"n":2},"id":1}|{"result":{"body":"REVG"},"id":2}|{"id":3,"result":{}}|)",
         piece);
    EXPECT_EQ(plain, R"({"n":2})");
    EXPECT_EQ(body, R"({"body":"REVG"})");
    EXPECT_EQ(streamed, "{}");
  }
}

// An abandoned call hears nothing more, not even the rest of an answer that has begun to come.
TEST_F(ConnectionTest, ReportsChromiumsFailureAndAbandonedCalls) {
  std::string refused, streamed, abandoned, closed, cut_short;
  connection_->call("", "A", {}, keep(refused));
  connection_->call_streamed("", "B", {}, std::make_shared<Heard>(), keep(streamed));
  connection_->call("S", "C", {}, keep(abandoned));
  connection_->call("T", "D", {}, keep(closed));
  const auto partial = std::make_shared<Heard>();
  connection_->call_streamed("S", "E", {}, partial, keep(cut_short));
  send(R"({"id":1,"error":{"code":-32601,"message":"'A' wasn't found"}}|)"
       R"({"id":2,"error":{"code":-32000,"message":"No"}}|)",
       7);
  EXPECT_EQ(refused, R"(MethodFailed("'A' wasn't found"))");
  EXPECT_EQ(streamed, R"(MethodFailed("No"))");
  send(R"({"id":5,"result":{"a":[1,)", 1000);
  EXPECT_EQ(partial->text, "{a:[1;");
  connection_->abandon("S");
  EXPECT_EQ(abandoned, "ChannelClosed");
  EXPECT_EQ(cut_short, "ChannelClosed");
  EXPECT_EQ(closed, "");
  send(R"(2,"\ud800"]}}|{"id":3,"result":{}}|)", 1000);
  EXPECT_EQ(partial->text, "{a:[1;");
  EXPECT_EQ(abandoned, "ChannelClosed");
  connection_->close();
  EXPECT_EQ(closed, "ChannelClosed");
}

// An error of another shape than Chromium's fails its call too, rather than leaving it waiting.
TEST_F(ConnectionTest, FailsACallWhoseErrorHasAnotherShape) {
  for (const auto* error : {R"({"message":5})", R"("gone")", "null", "[]"}) {
    std::string plain, streamed;
    connection_->call("", "A", {}, keep(plain));
    connection_->call_streamed("", "B", {}, std::make_shared<Heard>(), keep(streamed));
    send(fmt::format(R"({{"id":1,"error":{0}}}|{{"id":2,"error":{0},"result":{{}}}}|)", error), 1);
    EXPECT_EQ(plain, R"(MethodFailed("Unknown error"))") << error;
    EXPECT_EQ(streamed, R"(MethodFailed("Unknown error"))") << error;
    connect();
  }
}

/// Hears the strings of a result in parts, and counts what it hears.
class StringParts final : public JsonEvents {
 public:
  size_t heard = 0;
  size_t largest = 0;

  void begin_object() override {}
  void key(std::string_view) override {}
  void end_object() override {}
  void begin_array() override {}
  void end_array() override {}
  void scalar(const JsonScalar& value) override {
    if (const auto* text = std::get_if<std::string_view>(&value)) string_part(*text);
  }
  bool wants_parts() override { return true; }
  void string_part(std::string_view part) override {
    heard += part.size();
    largest = std::max(largest, part.size());
  }
};

// A body of tens of megabytes is handed on as it comes, never held whole, and so is a streamed
// result's long string; a plain answer of that size is built whole.
TEST_F(ConnectionTest, ReadsHugeMessages) {
  std::string body = "QUJD";
  while (body.size() < (size_t{64} << 20)) body += body;
  std::string messages;
  const std::array<std::pair<int, std::string_view>, 3> results{
      {{1, "body"}, {2, "value"}, {3, "value"}}};
  for (auto [id, key] : results) {
    messages += fmt::format(R"({{"id":{},"result":{{"{}":"{}"}}}})", id, key, body) + '\0';
  }
  size_t handed = 0, largest = 0;
  std::string answer, streamed, plain;
  connection_->call_for_body(
      "A", {},
      [&](std::string_view piece) {
        handed += piece.size();
        largest = std::max(largest, piece.size());
      },
      keep(answer));
  const auto parts = std::make_shared<StringParts>();
  connection_->call_streamed("", "B", {}, parts, keep(streamed));
  connection_->call("", "C", {}, keep(plain));
  std::jthread chromium([&] { asio::write(chromium_, asio::buffer(messages)); });
  while (plain.empty()) io_.run_one();
  EXPECT_EQ(answer, R"({"body":""})");
  EXPECT_EQ(handed, body.size());
  EXPECT_LE(largest, size_t{1} << 20);
  EXPECT_EQ(streamed, "{}");
  EXPECT_EQ(parts->heard, body.size());
  EXPECT_LE(parts->largest, size_t{1} << 20);
  EXPECT_EQ(plain.size(), body.size() + 12);
}

// A streamed result's string heard in parts is never held, so it may be longer than a message
// that is held may be.
TEST_F(ConnectionTest, StreamsAStringBeyondTheBoundOfAMessage) {
  std::string piece = "QUJD";
  while (piece.size() < (size_t{1} << 20)) piece += piece;
  const size_t pieces = 1100;  // Past 1 GiB, written a piece at a time.
  std::string streamed;
  const auto parts = std::make_shared<StringParts>();
  connection_->call_streamed("", "B", {}, parts, keep(streamed));
  std::jthread chromium([&] {
    asio::write(chromium_, asio::buffer(std::string_view(R"({"id":1,"result":{"value":")")));
    for (size_t sent = 0; sent < pieces; ++sent) asio::write(chromium_, asio::buffer(piece));
    asio::write(chromium_, asio::buffer(std::string_view("\"}}\0", 4)));
  });
  while (streamed.empty()) io_.run_one();
  EXPECT_EQ(streamed, "{}");
  EXPECT_EQ(parts->heard, pieces * piece.size());
}

}  // namespace
}  // namespace quovix::engine
