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

/// What a message holds, read whole as the connection builds a message: its value, unless it
/// cannot be read, or one of its objects names a member twice, which a value keeps only once.
class Whole final : public quovix::JsonEvents {
 public:
  static std::optional<quovix::Json> of(std::string_view message) {
    Whole whole;
    quovix::JsonStream stream(whole, kDepth);
    if (!stream.feed(message) || !stream.finish() || whole.repeats_) return std::nullopt;
    auto value = whole.builder_.take();
    return value ? std::optional(std::move(*value)) : std::nullopt;
  }

  void begin_object() override {
    names_.emplace_back();
    builder_.begin_object();
  }
  void key(std::string_view name) override {
    repeats_ |= !names_.back().emplace(name).second;
    builder_.key(name);
  }
  void end_object() override {
    names_.pop_back();
    builder_.end_object();
  }
  void begin_array() override {
    names_.emplace_back();
    builder_.begin_array();
  }
  void end_array() override {
    names_.pop_back();
    builder_.end_array();
  }
  void scalar(const quovix::JsonScalar& value) override { builder_.scalar(value); }
  void number(std::string_view text, const quovix::JsonScalar& value) override {
    builder_.number(text, value);
  }

 private:
  static constexpr size_t kDepth = 1024;

  quovix::JsonBuilder builder_{kDepth};
  std::vector<std::set<std::string, std::less<>>> names_;
  bool repeats_ = false;
};

/// What a reader hears, written down, with the parts of a string joined.
class Transcript final : public quovix::JsonEvents {
 public:
  static std::string of(const quovix::Json& value) {
    Transcript transcript;
    quovix::emit_json(value, transcript);
    return std::move(transcript.text);
  }

  std::string text;

  void begin_object() override { text += '{'; }
  void key(std::string_view name) override { text += quovix::dump_json(name) + ':'; }
  void end_object() override { text += '}'; }
  void begin_array() override { text += '['; }
  void end_array() override { text += ']'; }
  void scalar(const quovix::JsonScalar& value) override {
    const auto* string = std::get_if<std::string_view>(&value);
    if (string == nullptr) {
      text +=
          std::visit([](auto scalar) { return quovix::dump_json(quovix::Json(scalar)); }, value);
    } else {
      text += quovix::dump_json(std::exchange(parts_, {}) + std::string(*string));
    }
    text += ',';
  }
  bool wants_parts() override { return true; }
  void string_part(std::string_view part) override { parts_ += part; }

 private:
  std::string parts_;
};

/// Notes what the calls hear, which only the message that names a call may tell it, or the
/// connection as it ends the calls; once they have been ended, none hears anything more. What a
/// call is answered with is what that message holds.
class Hearing {
 public:
  enum class State { Reading, Ending, Ended };

  /// The next write feeds the message that names `ids` and holds `whole`; `ends` whether it ends
  /// it.
  void expect(size_t message, const std::set<int64_t>& ids,
              const std::optional<quovix::Json>& whole, bool ends) {
    if (message != message_) {
      message_ = message;
      body_.clear();
      streamed_.text.clear();
    }
    ids_ = &ids;
    whole_ = &whole;
    ends_ = ends;
  }
  void enter(State state) { state_ = state; }

  void fed(int64_t id) const { require(state_ == State::Reading && ids_->contains(id)); }
  void body(std::string_view piece) {
    fed(2);
    body_ += piece;
  }
  Transcript& streamed() { return streamed_; }

  void answered(int64_t id, const quovix::engine::DevToolsResult& result) {
    require(state_ == State::Ending || (state_ == State::Reading && ends_ && ids_->contains(id)));
    ++answers_[id];
    if (state_ == State::Reading && result && *whole_) check(id, *result, **whole_);
  }
  int answers(int64_t id) { return answers_[id]; }

 private:
  /// That `result`, with what the call heard before it, is the result that `whole` gives.
  void check(int64_t id, quovix::Json result, const quovix::Json& whole) {
    require(whole.contains("result") && !whole.contains("error"));
    const auto& expected = whole["result"];
    if (id == 3) {
      require(result == quovix::Json::object() && streamed_.text == Transcript::of(expected));
      return;
    }
    if (id == 2 && expected.is_object() && expected.contains("body") &&
        expected["body"].is_string()) {
      require(result["body"].is_string());
      result["body"] = body_ + result["body"].get<std::string>();
    }
    require(result == expected);
  }

  size_t message_ = SIZE_MAX;
  const std::set<int64_t>* ids_ = nullptr;
  const std::optional<quovix::Json>* whole_ = nullptr;
  bool ends_ = false;
  std::string body_;
  Transcript streamed_;
  State state_ = State::Reading;
  std::map<int64_t, int> answers_;
};

/// A streamed call's reader, which hears its result in parts.
class StreamedResult final : public quovix::JsonEvents {
 public:
  explicit StreamedResult(Hearing& hearing) : hearing_(hearing) {}

  void begin_object() override { heard().begin_object(); }
  void key(std::string_view name) override { heard().key(name); }
  void end_object() override { heard().end_object(); }
  void begin_array() override { heard().begin_array(); }
  void end_array() override { heard().end_array(); }
  void scalar(const quovix::JsonScalar& value) override { heard().scalar(value); }
  bool wants_parts() override { return true; }
  void string_part(std::string_view part) override { heard().string_part(part); }

 private:
  Transcript& heard() {
    hearing_.fed(3);
    return hearing_.streamed();
  }

  Hearing& hearing_;
};

}  // namespace

// Whatever Chromium sends, cut wherever the first byte says and after each message, each call is
// answered once, at the latest when the connection closes, and hears only what the message naming
// it tells: its result as the message holds it, a body handed on in whole base64 groups. When the
// first byte says so, the calls are abandoned half-way, and hear nothing more.
void quovix::fuzz(std::string_view input) {
  if (input.empty()) return;
  const auto choice = static_cast<unsigned char>(input[0]);
  const size_t piece = choice % 64 + 1;
  const bool abandons = (choice & 0x40) != 0;
  const auto stream = input.substr(1);

  struct Message {
    size_t begin, end;  ///< Of its text, which the NUL at `end`, if any, ends.
    std::set<int64_t> ids;
    std::optional<Json> whole;
  };
  std::vector<Message> messages;
  for (size_t begin = 0; begin < stream.size();) {
    const size_t end = std::min(stream.find('\0', begin), stream.size());
    const auto text = stream.substr(begin, end - begin);
    messages.push_back({begin, end, NamedIds::of(text), Whole::of(text)});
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
    return [&, id](const engine::DevToolsResult& result) { hearing.answered(id, result); };
  };
  connection->call("", "A", {}, answer(1));
  connection->call_for_body(
      "B", {},
      [&](std::string_view body) {
        hearing.body(body);
        require(body.size() % 4 == 0);
      },
      answer(2));
  connection->call_streamed("", "C", {}, std::make_shared<StreamedResult>(hearing), answer(3));

  for (size_t message = 0; message < messages.size(); ++message) {
    const auto& [begin, nul, ids, whole] = messages[message];
    const size_t stop = std::min(nul + 1, stream.size());
    for (size_t at = begin; at < stop; at += piece) {
      const size_t end = std::min(at + piece, stop);
      hearing.expect(message, ids, whole, end > nul);
      asio::write(chromium, asio::buffer(stream.substr(at, end - at)));
      while (io.poll() > 0) {
      }
      if (abandons && at < stream.size() / 2 && end >= stream.size() / 2) {
        hearing.enter(Hearing::State::Ending);
        connection->abandon("");
        hearing.enter(Hearing::State::Ended);
      }
    }
  }
  for (int64_t id : {1, 2, 3}) require(hearing.answers(id) <= 1);
  hearing.enter(Hearing::State::Ending);
  connection->close();
  for (int64_t id : {1, 2, 3}) require(hearing.answers(id) == 1);
}
