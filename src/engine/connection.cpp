#include "engine/connection.h"

#include <boost/asio/write.hpp>

#include <charconv>
#include <limits>

#include "base/json.h"
#include "base/log.h"

namespace quovix::engine {
namespace {

constexpr size_t kReadBytes = size_t{256} << 10;

// A page decides how large its messages are, so one of them must not exhaust our memory.
constexpr size_t kMaxMessageBytes = size_t{1} << 30;

// Chromium drops the connection, and with it every page, when a command overflows its buffer.
constexpr size_t kMaxCommandBytes = size_t{100} << 20;

// Heap profiles and DOM trees nest far deeper than other JSON.
constexpr size_t kMaxDepth = 1024;

constexpr std::string_view kAnswerPrefix = R"({"id":)";
constexpr size_t kAnswerHeadBytes = 32;
constexpr size_t kEscapeBytes = 6;
constexpr size_t kBase64GroupBytes = 4;

/// The id of an answer that cannot be read as a whole; 0 for an event.
int32_t leading_id(std::string_view message) {
  int32_t id = 0;
  if (message.starts_with(kAnswerPrefix)) {
    std::from_chars(message.data() + kAnswerPrefix.size(), message.data() + message.size(), id);
  }
  return id;
}

/// The UTF-16 code unit of a `\uXXXX` escape at `at`; 0 when there is none.
unsigned escaped_unit(std::string_view json, size_t at) {
  const auto escape = json.substr(std::min(at, json.size()), kEscapeBytes);
  unsigned unit = 0;
  if (escape.starts_with("\\u")) std::from_chars(escape.begin() + 2, escape.end(), unit, 16);
  return unit;
}

/// A page's strings may hold half a surrogate pair, which the JSON parser refuses. Returns how
/// much of `json` is settled: all of it when it is `whole`, else the part before an escape that
/// the next piece may complete.
size_t replace_lone_surrogates(std::string& json, bool whole = true) {
  const auto is_high = [](unsigned unit) { return (unit & 0xFC00) == 0xD800; };
  const auto is_low = [](unsigned unit) { return (unit & 0xFC00) == 0xDC00; };
  for (size_t at = json.find('\\'); at != std::string::npos; at = json.find('\\', at + 2)) {
    if (!whole && at + 2 * kEscapeBytes > json.size()) return at;
    const unsigned unit = escaped_unit(json, at);
    if (is_high(unit) && is_low(escaped_unit(json, at + kEscapeBytes))) {
      at += kEscapeBytes;
    } else if (is_high(unit) || is_low(unit)) {
      json.replace(at, kEscapeBytes, "\\ufffd");
    }
  }
  return json.size();
}

DevToolsResult failure(std::string message) {
  return std::unexpected(DevToolsError::method_failed(std::move(message)));
}

DevToolsResult result_of(Json& answer) {
  if (auto error = answer.find("error"); error != answer.end()) {
    return failure(error->value("message", "Unknown error"));
  }
  if (auto result = answer.find("result"); result != answer.end()) return std::move(*result);
  return failure("No result returned");
}

DevToolsResult closed() {
  return std::unexpected(DevToolsError{DevToolsError::Kind::ChannelClosed});
}

}  // namespace

/// Passes on the members of an answer's "result" as they are read, and keeps its error.
class Connection::StreamedAnswer final : public JsonEvents {
 public:
  StreamedAnswer(int32_t id, std::shared_ptr<JsonEvents> sink)
      : id(id), sink_(std::move(sink)), stream_(*this, kMaxDepth) {}

  const int32_t id;

  void feed(std::string_view piece) {
    size_ += piece.size();
    if (size_ > kMaxMessageBytes && !error_) error_ = "The result is too large";
    if (error_) return;
    unsettled_ += piece;
    const size_t settled = replace_lone_surrogates(unsettled_, /*whole=*/false);
    take(stream_.feed(std::string_view(unsettled_).substr(0, settled)));
    unsettled_.erase(0, settled);
  }

  DevToolsResult finish() {
    if (!error_) {
      replace_lone_surrogates(unsettled_);
      take(stream_.feed(unsettled_));
    }
    if (!error_) take(stream_.finish());
    if (error_) {
      log::error("Error processing dev tools message: {}", *error_);
      return failure(*error_);
    }
    if (failure_) return failure(*failure_);
    if (!has_result_) return failure("No result returned");
    return Json::object();
  }

  void begin_object() override { begin(&JsonEvents::begin_object); }
  void begin_array() override { begin(&JsonEvents::begin_array); }
  void end_object() override { end(&JsonEvents::end_object); }
  void end_array() override { end(&JsonEvents::end_array); }

  void key(std::string_view name) override {
    if (depth_ == 1) top_key_ = name;
    if (depth_ == 2 && top_key_ == "error") error_key_ = name;
    if (depth_ > 1 && in_result()) sink_->key(name);
  }

  void scalar(const JsonScalar& value) override {
    if (depth_ == 2 && top_key_ == "error" && error_key_ == "message") {
      if (const auto* text = std::get_if<std::string_view>(&value)) failure_ = *text;
    }
    if (depth_ >= 1 && in_result()) {
      has_result_ = true;
      sink_->scalar(value);
    }
  }

 private:
  bool in_result() const { return top_key_ == "result"; }

  void take(Result<void> fed) {
    if (!fed && !error_) error_ = "The result is not JSON: " + fed.error();
  }

  void begin(void (JsonEvents::*event)()) {
    if (depth_ == 1 && top_key_ == "error") failure_ = "Unknown error";
    if (depth_ >= 1 && in_result()) {
      has_result_ = true;
      (sink_.get()->*event)();
    }
    ++depth_;
  }

  void end(void (JsonEvents::*event)()) {
    --depth_;
    if (depth_ >= 1 && in_result()) (sink_.get()->*event)();
  }

  std::shared_ptr<JsonEvents> sink_;
  JsonStream stream_;
  std::string unsettled_;
  size_t size_ = 0;
  size_t depth_ = 0;
  std::string top_key_;
  std::string error_key_;
  bool has_result_ = false;
  std::optional<std::string> failure_;  ///< Chromium's.
  std::optional<std::string> error_;    ///< In reading the answer.
};

Connection::Connection(Socket socket) : socket_(std::move(socket)), read_buffer_(kReadBytes) {}

Connection::~Connection() = default;

void Connection::listen(std::function<void(const ProtocolEvent&)> on_event,
                        std::function<void()> on_broken) {
  on_event_ = std::move(on_event);
  on_broken_ = std::move(on_broken);
  read();
}

void Connection::call(const std::string& session, std::string_view method, Json params,
                      OnReply on_reply) {
  last_id_ = last_id_ % std::numeric_limits<int32_t>::max() + 1;
  const auto id = last_id_;
  if (on_reply) pending_[id] = {session, std::move(on_reply)};
  if (!socket_.is_open()) return answer(id, closed());

  Json command = {{"id", id}, {"method", method}};
  if (!session.empty()) command["sessionId"] = session;
  if (!params.is_null()) command["params"] = std::move(params);
  auto text = dump_json(command) + '\0';
  if (text.size() > kMaxCommandBytes) return answer(id, failure("The command is too large"));

  // Parameters and results are never logged: they carry cookies and credentials.
  log::trace("Dispatched DevTools method '{}' with message_id={}", method, id);
  outbox_.push_back(std::move(text));
  if (outbox_.size() == 1) write();
}

void Connection::call_for_body(std::string_view method, Json params, OnBase64 on_body,
                               OnReply on_reply) {
  call("", method, std::move(params), std::move(on_reply));
  if (const auto call = pending_.find(last_id_); call != pending_.end()) {
    call->second.on_body = std::move(on_body);
  }
}

void Connection::call_streamed(const std::string& session, std::string_view method, Json params,
                               std::shared_ptr<JsonEvents> on_result, OnReply on_reply) {
  call(session, method, std::move(params), std::move(on_reply));
  if (const auto call = pending_.find(last_id_); call != pending_.end()) {
    call->second.on_result = std::move(on_result);
  }
}

void Connection::abandon(const std::string& session) {
  std::vector<int32_t> ids;
  for (const auto& [id, call] : pending_) {
    if (call.session == session) ids.push_back(id);
  }
  for (auto id : ids) answer(id, closed());
}

void Connection::close() {
  boost::system::error_code ignored;
  std::ignore = socket_.close(ignored);
  while (!pending_.empty()) answer(pending_.begin()->first, closed());
}

void Connection::read() {
  socket_.async_read_some(
      asio::buffer(read_buffer_),
      [self = shared_from_this()](boost::system::error_code error, size_t size) {
        if (error) return self->report_broken();
        self->has_heard_ = true;
        self->take({self->read_buffer_.data(), size});
        self->read();
      });
}

void Connection::take(std::string_view bytes) {
  while (!bytes.empty() && socket_.is_open()) {
    const auto end = bytes.find('\0');
    if (streamed_) {
      streamed_->feed(bytes.substr(0, end));
    } else if (!message_too_large_) {
      message_ += bytes.substr(0, end);
      if (message_.size() >= kAnswerHeadBytes || end != std::string_view::npos) begin_streaming();
    }
    if (message_.size() > kMaxMessageBytes) {
      message_ = message_.substr(0, kAnswerHeadBytes);
      message_.shrink_to_fit();
      message_too_large_ = true;
    }
    if (end == std::string_view::npos) return pass_on_body();
    bytes.remove_prefix(end + 1);
    message_too_large_ = false;
    if (auto streamed = std::move(streamed_)) {
      answer(streamed->id, streamed->finish());
    } else {
      dispatch(std::exchange(message_, {}));
    }
  }
}

void Connection::begin_streaming() {
  const auto call = pending_.find(leading_id(message_));
  if (call == pending_.end() || !call->second.on_result) return;
  streamed_ = std::make_unique<StreamedAnswer>(call->first, call->second.on_result);
  streamed_->feed(std::exchange(message_, {}));
}

void Connection::pass_on_body() {
  const auto call = pending_.find(leading_id(message_));
  if (call == pending_.end() || !call->second.on_body) return;
  const auto head = fmt::format(R"({}{},"result":{{"body":")", kAnswerPrefix, call->first);
  if (!message_.starts_with(head)) return;
  auto body = std::string_view(message_).substr(head.size());
  body = body.substr(0, body.find('"'));
  body.remove_suffix(body.size() % kBase64GroupBytes);
  call->second.on_body(body);
  message_.erase(head.size(), body.size());
}

void Connection::dispatch(std::string message) {
  const auto id = leading_id(message);
  replace_lone_surrogates(message);
  auto parsed = parse_json(message, kMaxDepth);
  if (!parsed || !parsed->is_object()) {
    log::error("Error processing dev tools message: it is too large or not JSON");
    return answer(id, failure("The result is too large or not JSON"));
  }
  try {
    if (parsed->contains("id")) {
      log::trace("DevTools method result: message_id={}, success={}", id,
                 parsed->contains("result"));
      return answer(parsed->value("id", 0), result_of(*parsed));
    }
    const std::string method = string_member(*parsed, "method");
    log::trace("Received dev tools event {}", method);
    on_event_({string_member(*parsed, "sessionId"), method, (*parsed)["params"]});
  } catch (const Json::exception& error) {
    // Handlers read messages by their documented shape; another Chromium may depart from it.
    log::error("Error processing dev tools message: {}", error.what());
  }
}

void Connection::answer(int32_t id, DevToolsResult result) {
  if (auto call = pending_.extract(id)) call.mapped().on_reply(std::move(result));
}

void Connection::write() {
  asio::async_write(socket_, asio::buffer(outbox_.front()),
                    [self = shared_from_this()](boost::system::error_code error, size_t) {
                      if (error) return self->report_broken();
                      self->outbox_.pop_front();
                      if (!self->outbox_.empty()) self->write();
                    });
}

void Connection::report_broken() {
  if (socket_.is_open()) on_broken_();
}

}  // namespace quovix::engine
