#include "engine/connection.h"

#include <boost/asio/write.hpp>

#include <charconv>
#include <limits>

#include "base/json.h"
#include "base/log.h"

namespace quovix::engine {
namespace {

constexpr size_t kReadBytes = size_t{256} << 10;

// A page decides how large its messages are, so one of them must not exhaust our memory. What is
// handed on in parts is not held, and does not count.
constexpr size_t kMaxMessageBytes = size_t{1} << 30;

// Chromium drops the connection, and with it every page, when a command overflows its buffer.
constexpr size_t kMaxCommandBytes = size_t{100} << 20;

// Heap profiles and DOM trees nest far deeper than other JSON.
constexpr size_t kMaxDepth = 1024;

constexpr std::string_view kAnswerPrefix = R"({"id":)";
constexpr size_t kAnswerHeadBytes = 32;
constexpr size_t kBase64GroupBytes = 4;

/// The call that an answer names. Chromium writes back the id of the call as it was sent; any
/// other number, narrowed or rounded, would name a call that it does not answer.
std::optional<int32_t> call_id(std::optional<int64_t> id) {
  if (!id || !std::in_range<int32_t>(*id)) return std::nullopt;
  return static_cast<int32_t>(*id);
}

/// The id of an answer that cannot be read as a whole, from its first bytes; 0 for an event.
int32_t leading_id(std::string_view head) {
  if (!head.starts_with(kAnswerPrefix)) return 0;
  const auto text = head.substr(kAnswerPrefix.size());
  // Calls are numbered from 1, and JSON writes no leading zero, so that no id that the head cuts
  // short can be taken for another.
  if (text.starts_with('0')) return 0;
  int64_t id = 0;
  const auto [end, error] = std::from_chars(text.begin(), text.end(), id);
  // A fraction or an exponent makes it another number.
  const bool is_whole = error == std::errc{} && (end == text.end() || *end == ',' || *end == '}');
  return is_whole ? call_id(id).value_or(0) : 0;
}

DevToolsResult failure(std::string message) {
  return std::unexpected(DevToolsError::method_failed(std::move(message)));
}

DevToolsResult result_of(Json& answer) {
  if (auto error = answer.find("error"); error != answer.end()) {
    // An error of another shape than Chromium's fails the call all the same.
    const auto message = error->is_object() ? error->find("message") : error->end();
    const bool is_told = message != error->end() && message->is_string();
    return failure(is_told ? message->get<std::string>() : "Unknown error");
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
  explicit StreamedAnswer(std::shared_ptr<JsonEvents> sink) : sink_(std::move(sink)) {}

  /// Once the answer has been read, or failed to be as `error` says.
  DevToolsResult finish(const std::optional<std::string>& error) {
    if (error) {
      log::error("Error processing dev tools message: {}", *error);
      return failure(*error);
    }
    if (failure_) return failure(*failure_);
    if (!has_result_) return failure("No result returned");
    return Json::object();
  }

  /// Its call has been answered otherwise, so that its reader hears nothing more.
  void drop() { is_dropped_ = true; }
  bool is_dropped() const { return is_dropped_; }

  void begin_object() override { begin(&JsonEvents::begin_object); }
  void begin_array() override { begin(&JsonEvents::begin_array); }
  void end_object() override { end(&JsonEvents::end_object); }
  void end_array() override { end(&JsonEvents::end_array); }

  void key(std::string_view name) override {
    if (depth_ == 1) top_key_ = name;
    if (depth_ == 2 && top_key_ == "error") error_key_ = name;
    if (auto* reader = this->reader(); reader != nullptr && depth_ > 1) reader->key(name);
  }

  void scalar(const JsonScalar& value) override {
    if (auto* reader = value_reader(value)) reader->scalar(value);
  }

  void number(std::string_view text, const JsonScalar& value) override {
    if (auto* reader = value_reader(value)) reader->number(text, value);
  }

  bool wants_parts() override {
    auto* reader = this->reader();
    return reader != nullptr && reader->wants_parts();
  }

  void string_part(std::string_view part) override {
    if (auto* reader = this->reader()) reader->string_part(part);
  }

 private:
  bool in_result() const { return depth_ >= 1 && top_key_ == "result"; }

  /// The reader of what is being read, when it belongs to the result and the call still waits.
  JsonEvents* reader() const { return in_result() && !is_dropped_ ? sink_.get() : nullptr; }

  /// Keeps Chromium's message of failure; the reader of `value`, if it has one.
  JsonEvents* value_reader(const JsonScalar& value) {
    if (depth_ == 1 && top_key_ == "error") failure_ = "Unknown error";
    if (depth_ == 2 && top_key_ == "error" && error_key_ == "message") {
      if (const auto* text = std::get_if<std::string_view>(&value)) failure_ = *text;
    }
    has_result_ |= in_result();
    return reader();
  }

  void begin(void (JsonEvents::*event)()) {
    if (depth_ == 1 && top_key_ == "error") failure_ = "Unknown error";
    has_result_ |= in_result();
    if (auto* reader = this->reader()) (reader->*event)();
    ++depth_;
  }

  void end(void (JsonEvents::*event)()) {
    --depth_;
    if (auto* reader = this->reader()) (reader->*event)();
  }

  std::shared_ptr<JsonEvents> sink_;
  size_t depth_ = 0;
  std::string top_key_;
  std::string error_key_;
  bool has_result_ = false;
  bool is_dropped_ = false;
  std::optional<std::string> failure_;  ///< Chromium's.
};

/// One message, read as it arrives. Until its first member shows the id of a call that wants its
/// answer otherwise, it is built into a document: then either the body of the answer is handed
/// on in pieces, or the answer goes to the call's reader. An answer whose id comes later is built
/// whole, and only then handed on.
class Connection::Message final : public JsonEvents {
 public:
  explicit Message(Connection& connection)
      : connection_(connection), stream_(*this, kMaxDepth), builder_(kMaxDepth) {}

  void feed(std::string_view piece) {
    if (is_dropped()) return;
    if (head_.size() < kAnswerHeadBytes) head_ += piece.substr(0, kAnswerHeadBytes - head_.size());
    held_bytes_ += piece.size();
    if (held_bytes_ > kMaxMessageBytes && !error_) {
      error_ = kind_ == Kind::Streamed ? "The result is too large" : "The message is too large";
      builder_ = JsonBuilder();
    }
    if (!error_) take(stream_.feed(piece));
  }

  void finish() {
    if (is_dropped()) return;
    if (!error_) take(stream_.finish());
    if (kind_ == Kind::Streamed) return connection_.answer(id_, streamed_->finish(error_));
    auto document = error_ ? Result<Json>(std::unexpected(*error_)) : builder_.take();
    if (!document || !document->is_object()) {
      log::error("Error processing dev tools message: it is too large or not JSON");
      return connection_.answer(leading_id(head_), failure("The result is too large or not JSON"));
    }
    connection_.dispatch(*document);
  }

  /// The call whose answer this is has been answered otherwise.
  void forget(int32_t id) {
    if (kind_ == Kind::Streamed && id == id_) streamed_->drop();
  }

  void begin_object() override {
    if (kind_ == Kind::Streamed) return streamed_->begin_object();
    open();
    builder_.begin_object();
  }

  void begin_array() override {
    if (kind_ == Kind::Streamed) return streamed_->begin_array();
    if (depth_ == 0) kind_ = Kind::Document;
    open();
    builder_.begin_array();
  }

  void end_object() override {
    if (kind_ == Kind::Streamed) return streamed_->end_object();
    --depth_;
    builder_.end_object();
  }

  void end_array() override {
    if (kind_ == Kind::Streamed) return streamed_->end_array();
    --depth_;
    builder_.end_array();
  }

  void key(std::string_view name) override {
    if (kind_ == Kind::Streamed) return streamed_->key(name);
    if (kind_ == Kind::Unknown && name != "id") kind_ = Kind::Document;
    if (kind_ == Kind::Body && depth_ == 1) top_key_ = name;
    if (kind_ == Kind::Body && depth_ == 2 && top_key_ == "result") result_key_ = name;
    builder_.key(name);
  }

  void scalar(const JsonScalar& value) override {
    if (kind_ == Kind::Streamed) return streamed_->scalar(value);
    if (kind_ == Kind::Unknown) kind_ = Kind::Document;
    if (std::exchange(in_body_, false)) {
      string_part(std::get<std::string_view>(value));
      return builder_.scalar(std::string_view(body_rest_));
    }
    builder_.scalar(value);
  }

  void number(std::string_view text, const JsonScalar& value) override {
    if (kind_ == Kind::Streamed) return streamed_->number(text, value);
    builder_.number(text, value);
    if (kind_ != Kind::Unknown) return;
    if (depth_ == 1) return route(text, value);
    kind_ = Kind::Document;
  }

  bool wants_parts() override {
    if (kind_ == Kind::Streamed) return streamed_->wants_parts();
    in_body_ = kind_ == Kind::Body && depth_ == 2 && top_key_ == "result" &&
               result_key_ == "body" && on_body() != nullptr;
    return in_body_;
  }

  void string_part(std::string_view part) override {
    held_bytes_ -= std::min(held_bytes_, part.size());
    if (kind_ == Kind::Streamed) return streamed_->string_part(part);
    const auto* on_body = this->on_body();
    if (on_body == nullptr) return;
    if (!body_rest_.empty()) {
      const size_t missing = std::min(kBase64GroupBytes - body_rest_.size(), part.size());
      body_rest_ += part.substr(0, missing);
      part.remove_prefix(missing);
      if (body_rest_.size() < kBase64GroupBytes) return;
      (*on_body)(std::exchange(body_rest_, {}));
    }
    const size_t whole = part.size() - part.size() % kBase64GroupBytes;
    if (whole > 0) (*on_body)(part.substr(0, whole));
    body_rest_ = part.substr(whole);
  }

 private:
  enum class Kind : uint8_t { Unknown, Document, Body, Streamed };

  void open() {
    if (kind_ == Kind::Unknown && depth_ > 0) kind_ = Kind::Document;
    if (depth_ == 1) result_key_.clear();
    ++depth_;
  }

  bool is_dropped() const { return kind_ == Kind::Streamed && streamed_->is_dropped(); }

  void take(Result<void> fed) {
    if (!fed && !error_) error_ = "The result is not JSON: " + fed.error();
  }

  /// Decides by the id that the message begins with.
  void route(std::string_view text, const JsonScalar& value) {
    kind_ = Kind::Document;
    const auto* integer = std::get_if<int64_t>(&value);
    const auto id = call_id(integer != nullptr ? std::optional(*integer) : std::nullopt);
    if (!id) return;
    const auto call = connection_.pending_.find(*id);
    if (call == connection_.pending_.end()) return;
    id_ = call->first;
    if (call->second.on_body) kind_ = Kind::Body;
    if (!call->second.on_result) return;
    kind_ = Kind::Streamed;
    builder_ = JsonBuilder();
    streamed_.emplace(call->second.on_result);
    streamed_->begin_object();
    streamed_->key("id");
    streamed_->number(text, value);
  }

  const OnBase64* on_body() const {
    const auto call = connection_.pending_.find(id_);
    if (call == connection_.pending_.end() || !call->second.on_body) return nullptr;
    return &call->second.on_body;
  }

  Connection& connection_;
  JsonStream stream_;
  JsonBuilder builder_;
  std::optional<StreamedAnswer> streamed_;
  Kind kind_ = Kind::Unknown;
  int32_t id_ = 0;
  size_t depth_ = 0;
  std::string top_key_;
  std::string result_key_;
  bool in_body_ = false;
  std::string body_rest_;  ///< Less than a base64 group, which the next part completes.
  std::string head_;
  size_t held_bytes_ = 0;
  std::optional<std::string> error_;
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
    if (!message_) message_ = std::make_unique<Message>(*this);
    message_->feed(bytes.substr(0, end));
    if (end == std::string_view::npos) return;
    bytes.remove_prefix(end + 1);
    std::exchange(message_, nullptr)->finish();
  }
}

void Connection::dispatch(Json& message) {
  try {
    if (const auto named = message.find("id"); named != message.end()) {
      const auto id = call_id(as_integer(*named));
      if (!id) {
        return log::error("Error processing dev tools message: its id {} is no call's",
                          dump_json(*named));
      }
      log::trace("DevTools method result: message_id={}, success={}", *id,
                 message.contains("result"));
      const auto call = pending_.find(*id);
      // A call sent without waiting, or one abandoned or answered already.
      if (call == pending_.end()) {
        return log::debug("No pending request found for message_id={}", *id);
      }
      if (call->second.on_result) {
        StreamedAnswer streamed(call->second.on_result);
        emit_json(message, streamed);
        return answer(*id, streamed.finish(std::nullopt));
      }
      return answer(*id, result_of(message));
    }
    const std::string method = string_member(message, "method");
    log::trace("Received dev tools event {}", method);
    on_event_({string_member(message, "sessionId"), method, message["params"]});
  } catch (const Json::exception& error) {
    // Handlers read messages by their documented shape; another Chromium may depart from it.
    log::error("Error processing dev tools message: {}", error.what());
  }
}

void Connection::answer(int32_t id, DevToolsResult result) {
  if (message_) message_->forget(id);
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
