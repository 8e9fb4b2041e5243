#include "engine/connection.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/local/connect_pair.hpp>
#include <boost/asio/write.hpp>

#include <array>
#include <charconv>
#include <map>
#include <set>
#include <vector>

#include "base/json.h"
#include "fuzz.h"

namespace {

using quovix::require;

/// The ids of the calls that a message may answer: the integers its top level gives as "id", and
/// the one its text begins with, which names the call of a message that cannot be read.
class NamedIds final : public quovix::JsonEvents {
 public:
  static std::set<int64_t> of(std::string_view message) {
    NamedIds ids;
    quovix::JsonStream stream(ids, 64);
    if (stream.feed(message)) std::ignore = stream.finish();
    constexpr std::string_view kHead = R"({"id":)";
    if (message.starts_with(kHead)) {
      const auto text = message.substr(kHead.size());
      int64_t id = 0;
      const auto [end, error] = std::from_chars(text.begin(), text.end(), id);
      // JSON writes no number with a leading zero, so a head such as {"id":01 names no call.
      const bool is_json = !text.starts_with('0');
      if (is_json && error == std::errc{} && (end == text.end() || *end == ',' || *end == '}')) {
        ids.named_.insert(id);
      }
    }
    return std::move(ids.named_);
  }

  void begin_object() override { open(); }
  void key(std::string_view name) override { is_id_ = depth_ == 1 && name == "id"; }
  void end_object() override { --depth_; }
  void begin_array() override { open(); }
  void end_array() override { --depth_; }
  void scalar(const quovix::JsonScalar&) override { is_id_ = false; }
  void number(std::string_view, const quovix::JsonScalar& value) override {
    const auto* id = std::get_if<int64_t>(&value);
    if (std::exchange(is_id_, false) && id != nullptr) named_.insert(*id);
  }

 private:
  void open() {
    is_id_ = false;
    ++depth_;
  }

  size_t depth_ = 0;
  bool is_id_ = false;
  std::set<int64_t> named_;
};

/// Notes that a call heard something, which only a message that names it may tell, or the
/// connection as it ends the calls; once they have been ended, none hears anything more.
class Hearing {
 public:
  enum class State { Reading, Ending, Ended };

  /// The messages that the next write feeds, and those that it ends.
  void expect(std::set<int64_t> fed, std::set<int64_t> ended) {
    fed_ = std::move(fed);
    ended_ = std::move(ended);
  }
  void enter(State state) { state_ = state; }

  void fed(int64_t id) const { require(state_ == State::Reading && fed_.contains(id)); }
  void answered(int64_t id) {
    require(state_ == State::Ending || (state_ == State::Reading && ended_.contains(id)));
    ++answers_[id];
  }
  int answers(int64_t id) { return answers_[id]; }

 private:
  std::set<int64_t> fed_;
  std::set<int64_t> ended_;
  State state_ = State::Reading;
  std::map<int64_t, int> answers_;
};

/// A streamed call's reader, which hears its result in parts.
class StreamedResult final : public quovix::JsonEvents {
 public:
  StreamedResult(const Hearing& hearing, int64_t id) : hearing_(hearing), id_(id) {}

  void begin_object() override { hearing_.fed(id_); }
  void key(std::string_view) override { hearing_.fed(id_); }
  void end_object() override { hearing_.fed(id_); }
  void begin_array() override { hearing_.fed(id_); }
  void end_array() override { hearing_.fed(id_); }
  void scalar(const quovix::JsonScalar&) override { hearing_.fed(id_); }
  bool wants_parts() override { return true; }
  void string_part(std::string_view) override { hearing_.fed(id_); }

 private:
  const Hearing& hearing_;
  int64_t id_;
};

}  // namespace

// Whatever Chromium sends, cut wherever the first byte says, each call is answered once, at the
// latest when the connection closes, and hears only what a message naming it tells; a body is
// handed on in whole base64 groups. When the first byte says so, the calls are abandoned half-way,
// and hear nothing more.
void quovix::fuzz(std::string_view input) {
  if (input.empty()) return;
  const auto choice = static_cast<unsigned char>(input[0]);
  const size_t piece = choice % 64 + 1;
  const bool abandons = (choice & 0x40) != 0;
  const auto stream = input.substr(1);

  // The ids that each message names, by the offset of its end.
  std::vector<std::pair<size_t, std::set<int64_t>>> messages;
  for (size_t begin = 0; begin < stream.size();) {
    const size_t end = std::min(stream.find('\0', begin), stream.size());
    messages.emplace_back(end, NamedIds::of(stream.substr(begin, end - begin)));
    begin = end + 1;
  }

  asio::io_context io;
  engine::Socket ours(io);
  engine::Socket chromium(io);
  asio::local::connect_pair(ours, chromium);
  auto connection = std::make_shared<engine::Connection>(std::move(ours));
  connection->listen([](const engine::ProtocolEvent&) {}, [] {});
  Hearing hearing;
  const auto answer = [&](int64_t id) {
    return [&, id](engine::DevToolsResult) { hearing.answered(id); };
  };
  connection->call("", "A", {}, answer(1));
  connection->call_for_body(
      "B", {},
      [&](std::string_view body) {
        hearing.fed(2);
        require(body.size() % 4 == 0);
      },
      answer(2));
  connection->call_streamed("", "C", {}, std::make_shared<StreamedResult>(hearing, 3), answer(3));

  auto next = messages.begin();
  for (size_t at = 0; at < stream.size(); at += piece) {
    const size_t end = std::min(at + piece, stream.size());
    std::set<int64_t> fed;
    std::set<int64_t> ended;
    for (auto message = next; message != messages.end(); ++message) {
      fed.insert(message->second.begin(), message->second.end());
      if (message->first < end) ended.insert(message->second.begin(), message->second.end());
      if (message->first >= end) break;
    }
    while (next != messages.end() && next->first < end) ++next;
    hearing.expect(std::move(fed), std::move(ended));
    asio::write(chromium, asio::buffer(stream.substr(at, end - at)));
    while (io.poll() > 0) {
    }
    if (abandons && at < stream.size() / 2 && end >= stream.size() / 2) {
      hearing.enter(Hearing::State::Ending);
      connection->abandon("");
      hearing.enter(Hearing::State::Ended);
    }
  }
  for (int64_t id : {1, 2, 3}) require(hearing.answers(id) <= 1);
  hearing.enter(Hearing::State::Ending);
  connection->close();
  for (int64_t id : {1, 2, 3}) require(hearing.answers(id) == 1);
}
