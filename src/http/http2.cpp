#include "http/http2.h"

#include <nghttp2/nghttp2.h>

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <ranges>
#include <tuple>
#include <vector>

#include "base/condition.h"
#include "base/log.h"
#include "base/number.h"
#include "base/text.h"
#include "base/utility.h"
#include "http/host.h"

namespace quovix::http {
namespace {

constexpr std::uint32_t kMaxStreams = 100;

/// How often a client that has ended its sending side is asked whether it is still there.
constexpr Duration kPingInterval = 1s;

/// For a request's fields other than its target. Compression lets one byte stand for a field of
/// four kilobytes, so the limit of HTTP/1.1 would hand out megabytes for next to nothing.
constexpr std::size_t kMaxFieldBytes = 32 * 1024;

/// What the connections may hold of request bodies that no handler has taken, one and all. Within
/// a connection's bound of the server's, only the connection that holds the oldest unfinished body
/// is given more room, so that the server's bound holds and that body still finishes; one window
/// of 64 KiB for each connection may be in flight beyond it.
constexpr std::size_t kConnectionBodyBytes = 2 * kMaxBodyBytes;
constexpr std::size_t kServerBodyBytes = 64 * 1024 * 1024;
constexpr std::size_t kServerOpenBytes = kServerBodyBytes - kConnectionBodyBytes;

/// The connection's window, which the client starts with and which is given back as it is used.
constexpr std::size_t kConnectionWindow = NGHTTP2_INITIAL_CONNECTION_WINDOW_SIZE;

/// While the server holds near its bound of bodies, how long a client that has room to send a
/// body, or an answer to take, may do nothing for it before the body is let go of.
constexpr Duration kSilence = 1s;

/// The room that each stream's body has to arrive in. A connection keeps room for one whole body
/// beside the first window of every stream it may open, so that its oldest body always fits.
constexpr std::uint32_t kStreamWindow = 32 * 1024;
static_assert(kMaxStreams * kStreamWindow + kMaxBodyBytes <= kConnectionBodyBytes);

/// What they may hold of responses that the client has not taken. Past it, the next request
/// waits to be answered.
constexpr std::size_t kConnectionUnsentBytes = 1024 * 1024;
constexpr std::size_t kServerUnsentBytes = 64 * 1024 * 1024;

std::string_view as_text(const std::uint8_t* bytes, std::size_t size) {
  return {reinterpret_cast<const char*>(bytes), size};
}

nghttp2_nv field(std::string& name, std::string& value) {
  return {reinterpret_cast<std::uint8_t*>(name.data()),
          reinterpret_cast<std::uint8_t*>(value.data()), name.size(), value.size(), 0};
}

struct Stream {
  /// Whether its body is still arriving, to be kept.
  bool reads() const { return reads_body && !received; }
  /// What its client may send without more room.
  std::size_t room() const { return kStreamWindow - std::min<std::size_t>(owed, kStreamWindow); }

  std::int32_t id = 0;
  Instant opened = Clock::now();
  Occupancy::Phase phase = Occupancy::Phase::Receiving;
  Request request;
  std::size_t field_bytes = 0;
  bool head_received = false;
  bool received = false;  ///< The request is complete, or too large to wait for.
  bool reads_body = true;
  /// The answer that the transport gives itself, without a handler: to a malformed head, or to a
  /// body that is let go of to make room.
  std::optional<int> refusal;
  std::size_t need = kMaxBodyBytes;  ///< The most that its body may come to.
  std::size_t held = 0;              ///< Of the body, until a handler takes it.
  std::size_t owed = 0;  ///< Of the body, received and not yet given back to the client as room.
  Instant heard = Clock::now();  ///< When its client last sent for it.
  Instant given = Clock::now();  ///< When its client was last given room for it.
  std::string scheme;
  bool has_host = false;
  bool closed = false;

  std::string piece;  ///< Of the response body.
  std::string_view unsent;
  bool body_ended = false;

  Condition changed;
  Job job;
};

/// Where the frame that is arriving ends, counting the client's preface as the first, so that a
/// connection that has sent part of one is known to owe the rest.
class FrameEdges {
 public:
  explicit FrameEdges(Instant began) : began_(began) {}

  /// Whether the bytes so far end inside a frame.
  bool inside() const { return received_ != end_ || !header_.empty(); }
  /// When the frame now arriving began.
  Instant began() const { return began_; }

  void take(std::string_view bytes) {
    while (!bytes.empty()) {
      if (received_ == end_ && header_.empty()) began_ = Clock::now();
      if (received_ < end_) {
        auto count = std::min<std::uint64_t>(end_ - received_, bytes.size());
        received_ += count;
        bytes.remove_prefix(count);
        continue;
      }
      auto count = std::min(kHeaderBytes - header_.size(), bytes.size());
      header_ += bytes.substr(0, count);
      bytes.remove_prefix(count);
      if (header_.size() < kHeaderBytes) return;
      const auto length = std::uint64_t(std::uint8_t(header_[0])) << 16 |
                          std::uint64_t(std::uint8_t(header_[1])) << 8 | std::uint8_t(header_[2]);
      received_ += kHeaderBytes;
      end_ = received_ + length;
      header_.clear();
    }
  }

 private:
  static constexpr std::size_t kHeaderBytes = 9;
  Instant began_;
  std::uint64_t received_ = 0;
  std::uint64_t end_ = 24;  ///< The preface's length.
  std::string header_;
};

/// The library's callbacks only record what has happened. Each stream's coroutine acts on it,
/// and shares the session because a cancelled one unwinds after the connection has ended.
class Session final : public std::enable_shared_from_this<Session>, BodyHolder {
 public:
  Session(Executor executor, std::shared_ptr<Http2Service> service,
          std::shared_ptr<Occupancy> occupancy)
      : executor_(std::move(executor)),
        service_(std::move(service)),
        occupancy_(std::move(occupancy)),
        // The preface is a head like any other, and its patience runs from the connection.
        edges_(occupancy_->since()) {}

  Task<> run(Socket& socket) {
    if (!open()) co_return;
    settle();
    auto holder = service_->holders.insert(service_->holders.end(), this);
    ScopeExit leave([&] { service_->holders.erase(holder); });
    ScopeExit cancel_streams([this] {
      while (!streams_.empty()) close_stream(streams_.begin()->first);
    });
    auto talk = [&]() -> Task<> { co_await race(race_frames(socket), watch_server()); };
    if (co_await race(talk(), occupancy_->evicted.happened())) co_return;
    // Room is made for another connection: the client is told so, and the streams end.
    nghttp2_session_terminate_session(session_.get(), NGHTTP2_NO_ERROR);
    co_await flush(socket, deadline_after(1s));
  }

 private:
  static Session& self(void* data) { return *static_cast<Session*>(data); }

  Task<> race_frames(Socket& socket) { co_await race(receive_frames(socket), send_frames(socket)); }

  bool open() {
    nghttp2_session_callbacks* callbacks = nullptr;
    if (nghttp2_session_callbacks_new(&callbacks) != 0) return false;
    CHandle<nghttp2_session_callbacks, nghttp2_session_callbacks_del> owner(callbacks);
    nghttp2_session_callbacks_set_on_begin_headers_callback(
        callbacks, [](nghttp2_session*, const nghttp2_frame* frame, void* data) {
          if (frame->headers.cat == NGHTTP2_HCAT_REQUEST)
            self(data).open_stream(frame->hd.stream_id);
          return 0;
        });
    nghttp2_session_callbacks_set_on_header_callback(
        callbacks,
        [](nghttp2_session*, const nghttp2_frame* frame, const std::uint8_t* name, size_t name_size,
           const std::uint8_t* value, size_t value_size, std::uint8_t, void* data) {
          return self(data).on_header(frame->hd.stream_id, as_text(name, name_size),
                                      as_text(value, value_size));
        });
    nghttp2_session_callbacks_set_on_data_chunk_recv_callback(
        callbacks, [](nghttp2_session*, std::uint8_t, std::int32_t id, const std::uint8_t* bytes,
                      size_t size, void* data) {
          self(data).on_data(id, as_text(bytes, size));
          return 0;
        });
    nghttp2_session_callbacks_set_on_frame_recv_callback(
        callbacks, [](nghttp2_session*, const nghttp2_frame* frame, void* data) {
          self(data).on_frame(frame->hd);
          return 0;
        });
    nghttp2_session_callbacks_set_on_stream_close_callback(
        callbacks, [](nghttp2_session*, std::int32_t id, std::uint32_t, void* data) {
          self(data).close_stream(id);
          return 0;
        });
    // A response that ends before its request has asks the client to stop sending, without error.
    nghttp2_session_callbacks_set_on_frame_send_callback(
        callbacks, [](nghttp2_session* session, const nghttp2_frame* frame, void*) {
          const auto& head = frame->hd;
          if ((head.type == NGHTTP2_HEADERS || head.type == NGHTTP2_DATA) &&
              (head.flags & NGHTTP2_FLAG_END_STREAM) != 0 &&
              nghttp2_session_get_stream_remote_close(session, head.stream_id) == 0)
            nghttp2_submit_rst_stream(session, NGHTTP2_FLAG_NONE, head.stream_id, NGHTTP2_NO_ERROR);
          return 0;
        });

    // Room to send a body is given as the body is kept, and only to a body that is wanted.
    nghttp2_option* options = nullptr;
    if (nghttp2_option_new(&options) != 0) return false;
    CHandle<nghttp2_option, nghttp2_option_del> options_owner(options);
    nghttp2_option_set_no_auto_window_update(options, 1);

    nghttp2_session* session = nullptr;
    if (nghttp2_session_server_new2(&session, callbacks, this, options) != 0) return false;
    session_.reset(session);
    std::array<nghttp2_settings_entry, 2> settings{{
        {NGHTTP2_SETTINGS_MAX_CONCURRENT_STREAMS, kMaxStreams},
        {NGHTTP2_SETTINGS_INITIAL_WINDOW_SIZE, kStreamWindow},
    }};
    return nghttp2_submit_settings(session, 0, settings.data(), settings.size()) == 0;
  }

  Task<> receive_frames(Socket& socket) {
    while (true) {
      auto bytes = std::exchange(socket.received, {});
      edges_.take(bytes);
      if (nghttp2_session_mem_recv(session_.get(), reinterpret_cast<std::uint8_t*>(bytes.data()),
                                   bytes.size()) < 0)
        co_return;
      give_room();
      make_server_room();
      has_output_.notify_all();

      // Silence ends only a connection on which nothing is going on, and part of a frame on its
      // own is a head that is late like any other.
      auto deadline = deadline_after(kClientPatience);
      const bool owes_head = streams_.empty() && edges_.inside();
      if (owes_head) deadline = std::min(deadline, edges_.began() + kHeadPatience);
      occupancy_->waits_for_client();
      if (co_await socket.receive(deadline)) continue;
      if (socket.peer_has_ended()) co_return co_await answer_after_end(socket);
      if (owes_head && Clock::now() >= deadline) {
        nghttp2_session_terminate_session(session_.get(), NGHTTP2_NO_ERROR);
        has_output_.notify_all();
        co_return co_await socket.until_broken();
      }
      if (Clock::now() < deadline || streams_.empty()) co_return;
    }
  }

  /// A client that has ended its sending side may still read. It is answered what it asked, and
  /// the connection ends after that. Should it have closed altogether, the frames sent to it
  /// bring a reset; as a stalled response sends none, it is asked with a ping now and then.
  Task<> answer_after_end(Socket& socket) {
    auto* session = session_.get();
    nghttp2_submit_goaway(session, 0, nghttp2_session_get_last_proc_stream_id(session),
                          NGHTTP2_NO_ERROR, nullptr, 0);
    has_output_.notify_all();
    while (!co_await race(socket.until_broken(), sleep_for(kPingInterval))) {
      nghttp2_submit_ping(session, NGHTTP2_FLAG_NONE, nullptr);
      has_output_.notify_all();
    }
  }

  /// Sends what the library has to say, for as long as the client takes it by `deadline`.
  Task<> flush(Socket& socket, Instant deadline) {
    const std::uint8_t* bytes = nullptr;
    for (ssize_t size; (size = nghttp2_session_mem_send(session_.get(), &bytes)) > 0;) {
      auto patience = deadline - Clock::now();
      if (patience <= Duration() || !co_await socket.send(as_text(bytes, size), patience))
        co_return;
    }
  }

  Task<> send_frames(Socket& socket) {
    auto* session = session_.get();
    while (nghttp2_session_want_read(session) || nghttp2_session_want_write(session)) {
      const std::uint8_t* bytes = nullptr;
      ssize_t size = 0;
      co_await has_output_.wait([&] {
        size = nghttp2_session_mem_send(session, &bytes);
        return size != 0 || !nghttp2_session_want_read(session);
      });
      if (size <= 0 || !co_await socket.send(as_text(bytes, size), kClientPatience)) co_return;
    }
  }

  Stream* find(std::int32_t id) {
    auto stream = streams_.find(id);
    return stream == streams_.end() ? nullptr : stream->second.get();
  }

  void open_stream(std::int32_t id) {
    auto stream = streams_[id] = std::make_shared<Stream>();
    stream->id = id;
    settle();
    stream->job = Job(executor_, serve_stream(shared_from_this(), stream));
  }

  void close_stream(std::int32_t id) {
    auto* stream = find(id);
    if (!stream) return;
    stream->job.cancel();
    release_body(*stream);
    take_unsent(*stream, stream->unsent.size());
    // Its coroutine may yet run up to where it sees that it is cancelled.
    stream->closed = true;
    streams_.erase(id);
    settle();
  }

  /// The stream whose body has waited longest to arrive, which is given room first.
  Stream* oldest_arriving() const {
    for (const auto& stream : streams_ | std::views::values)
      if (stream->reads()) return stream.get();
    return nullptr;
  }

  /// What the connection's bodies may come to hold without more room: what they hold, what their
  /// clients may still send for them, and the first window of every other stream it may open.
  std::size_t committed() const {
    std::size_t total = bodies_, arriving = 0;
    for (const auto& stream : streams_ | std::views::values) {
      if (!stream->reads()) continue;
      total += stream->room();
      ++arriving;
    }
    return total + (kMaxStreams - std::min<std::size_t>(arriving, kMaxStreams)) * kStreamWindow;
  }

  /// Gives the client back the room that its bodies took, while they may be held: the oldest
  /// first, and the others only beside all that the oldest may still need. The connection's own
  /// window is bounded by the server's bound alone, as the streams' room bounds the connection,
  /// and no stream is given room while it is withheld. Each is told at once, so that the room
  /// counted here is what the client has.
  void give_room() {
    auto* session = session_.get();
    const bool open = owed_ == 0 || may_grow();
    if (auto given = discarded_ + (open ? owed_ : 0); given != 0) {
      nghttp2_submit_window_update(session, NGHTTP2_FLAG_NONE, 0, static_cast<std::int32_t>(given));
      discarded_ = 0;
      if (open) owed_ = 0;
      given_ = Clock::now();
      has_output_.notify_all();
    }
    if (std::exchange(starved_, !open) != !open) service_->changed.notify_all();
    auto* oldest = oldest_arriving();
    if (!open || !oldest) return;
    auto committed = this->committed();
    auto reserved = oldest->need - std::min(oldest->need, oldest->held + oldest->room());
    for (const auto& stream : streams_ | std::views::values) {
      if (stream->owed == 0 || !stream->reads()) continue;
      const auto bound = kConnectionBodyBytes - (stream.get() == oldest ? 0 : reserved);
      if (committed >= bound) continue;
      auto given = std::min(stream->owed, bound - committed);
      nghttp2_submit_window_update(session, NGHTTP2_FLAG_NONE, stream->id,
                                   static_cast<std::int32_t>(given));
      stream->owed -= given;
      stream->given = Clock::now();
      committed += given;
      if (stream.get() == oldest) reserved -= std::min(reserved, given);
      has_output_.notify_all();
    }
  }

  /// Whether the connection may be given room for more of its bodies.
  bool may_grow() const {
    if (service_->bodies < kServerOpenBytes) return true;
    auto mine = oldest_body();
    return mine && std::ranges::none_of(service_->holders, [&](const BodyHolder* holder) {
             auto other = holder->oldest_body();
             return other && *other < *mine;
           });
  }

  std::optional<Instant> oldest_body() const override {
    const auto* oldest = oldest_arriving();
    return oldest ? std::optional(oldest->opened) : std::nullopt;
  }

  /// While the server holds near its bound of bodies and this connection waits for room, the
  /// bodies that their clients have kept waiting longest, wherever they are, are let go of.
  void make_server_room() {
    const auto silent_since = Clock::now() - kSilence;
    while (starved_ && service_->bodies >= kServerOpenBytes) {
      BodyHolder* chosen = nullptr;
      std::optional<Wait> longest;
      for (auto* holder : service_->holders) {
        auto waiting = holder->longest_waiting(silent_since);
        if (waiting && (!longest || *waiting < *longest))
          std::tie(chosen, longest) = {holder, waiting};
      }
      if (!chosen) return;
      chosen->give_up_longest_waiting(silent_since);
    }
  }

  /// Since when only its client has kept the body waiting: with room to send it, with nothing
  /// left to send but its end (which takes no room), or with its answer to take. A client that
  /// has no room keeps no one waiting.
  std::optional<Instant> kept_since(const Stream& stream) const {
    if (stream.held == 0 || stream.refusal) return std::nullopt;
    if (stream.received) return stream.heard;
    const bool may_send = stream.held >= stream.need ||
                          (stream.room() != 0 && owed_ + discarded_ < kConnectionWindow);
    if (!may_send) return std::nullopt;
    return std::max({stream.heard, stream.given, given_});
  }

  Stream* longest_waiting_stream(Instant silent_since) const {
    const auto* oldest = oldest_arriving();
    Stream* chosen = nullptr;
    std::optional<Wait> longest;
    for (const auto& stream : streams_ | std::views::values) {
      auto since = kept_since(*stream);
      if (!since || *since > silent_since) continue;
      Wait waiting{stream.get() != oldest, *since};
      if (longest && *longest <= waiting) continue;
      chosen = stream.get();
      longest = waiting;
    }
    return chosen;
  }

  std::optional<Wait> longest_waiting(Instant silent_since) const override {
    auto* stream = longest_waiting_stream(silent_since);
    if (!stream) return std::nullopt;
    return Wait{stream != oldest_arriving(), *kept_since(*stream)};
  }

  void give_up_longest_waiting(Instant silent_since) override {
    auto* stream = longest_waiting_stream(silent_since);
    if (!stream) return;
    stream->refusal = 408;
    stream->received = true;
    stream->request.body = {};
    release_body(*stream);
    stream->changed.notify_all();
  }

  /// Other connections may free what the whole server holds. Only a fall below a bound is told,
  /// and to one waiter for each connection, so that a change costs little.
  /// A connection that waits for room looks now and then for bodies that are kept waiting.
  Task<> watch_server() {
    for (auto seen = service_->freed;; seen = service_->freed) {
      const bool starved = starved_;
      co_await service_->changed.wait(
          [&] { return service_->freed != seen || starved_ != starved; },
          starved ? deadline_after(kSilence) : kNever);
      give_room();
      make_server_room();
      room_.notify_all();
    }
  }

  void tell_server_freed() {
    ++service_->freed;
    service_->changed.notify_all();
  }

  void release_body(Stream& stream) {
    if (stream.held == 0) return;
    // Near the bound, the server's oldest body may now be another connection's.
    const bool was_near = service_->bodies >= kServerOpenBytes;
    bodies_ -= stream.held;
    service_->bodies -= std::exchange(stream.held, 0);
    if (was_near) tell_server_freed();
    give_room();
  }

  void hold_unsent(Stream& stream, std::string_view piece) {
    stream.unsent = piece;
    if (stream.closed) return;
    unsent_ += piece.size();
    service_->unsent += piece.size();
  }

  void take_unsent(Stream& stream, std::size_t count) {
    if (count == 0) return;
    stream.unsent.remove_prefix(count);
    const bool connection_was_full = unsent_ >= kConnectionUnsentBytes;
    const bool server_was_full = service_->unsent >= kServerUnsentBytes;
    unsent_ -= count;
    service_->unsent -= count;
    if (server_was_full && service_->unsent < kServerUnsentBytes) tell_server_freed();
    if (connection_was_full && unsent_ < kConnectionUnsentBytes) room_.notify_all();
  }

  bool may_answer() const {
    return unsent_ < kConnectionUnsentBytes && service_->unsent < kServerUnsentBytes;
  }

  void enter(Stream& stream, Occupancy::Phase phase) {
    stream.phase = phase;
    settle();
  }

  /// The connection stands as its busiest stream: one that the server works on, else one that
  /// waits for the client to take a response, else one whose request is arriving, else an event
  /// stream that waits for news.
  void settle() {
    using enum Occupancy::Phase;
    constexpr auto busyness = [](Occupancy::Phase phase) {
      constexpr std::array kLeastFirst{Idle, Listening, Receiving, Sending, Answering};
      return std::ranges::find(kLeastFirst, phase) - kLeastFirst.begin();
    };
    auto phase = Idle;
    for (const auto& stream : streams_ | std::views::values)
      if (busyness(stream->phase) > busyness(phase)) phase = stream->phase;
    occupancy_->enter(phase);
  }

  int on_header(std::int32_t id, std::string_view name, std::string_view value) {
    auto* stream = find(id);
    if (!stream || stream->head_received) return 0;  // Trailers are of no interest.
    // The library takes one target, of at most 64 KiB.
    if (name != ":path")
      stream->field_bytes += name.size() + value.size() + sizeof(HttpHeaders::value_type);
    if (stream->field_bytes > kMaxFieldBytes) return NGHTTP2_ERR_TEMPORAL_CALLBACK_FAILURE;

    auto& request = stream->request;
    if (name == ":method")
      request.method = value;
    else if (name == ":path")
      request.set_target(value);
    else if (name == ":authority" || name == "host")
      take_host(*stream, value);
    else if (name == ":scheme")
      stream->scheme = value;
    else
      request.headers.emplace_back(name, value);
    return 0;
  }

  /// The authority and a Host field each name one host, the same one, or the request is
  /// malformed: a reader that took the other one would send it elsewhere than the one that
  /// checked it. The `host` field comes after the pseudo-fields, so the scheme is known by then.
  /// A value with a byte that no host holds, a blank say, never comes here: the library resets
  /// its stream.
  static void take_host(Stream& stream, std::string_view value) {
    auto host = HostField::parse(value);
    if (host && !std::exchange(stream.has_host, true)) {
      stream.request.headers.emplace_back("host", value);
      return;
    }
    auto first = host ? HostField::parse(*stream.request.header("host")) : std::nullopt;
    if (!first || !host->is_same(*first, stream.scheme == "https" ? "443" : "80"))
      stream.refusal = 400;
  }

  void on_data(std::int32_t id, std::string_view bytes) {
    auto* stream = find(id);
    if (stream && stream->reads() && stream->request.body.size() + bytes.size() > kMaxBodyBytes)
      stream->received = stream->request.body_too_large = true;
    if (!stream || !stream->reads()) {
      // What is not read is dropped as it comes, and its stream is given no more room.
      discarded_ += bytes.size();
      return;
    }
    stream->request.body += bytes;
    stream->held += bytes.size();
    stream->owed += bytes.size();
    stream->heard = Clock::now();
    owed_ += bytes.size();
    bodies_ += bytes.size();
    service_->bodies += bytes.size();
  }

  void on_frame(const nghttp2_frame_hd& frame) {
    auto* stream = find(frame.stream_id);
    if (!stream || (frame.type != NGHTTP2_HEADERS && frame.type != NGHTTP2_DATA)) return;
    if ((frame.flags & NGHTTP2_FLAG_END_STREAM) != 0 && !std::exchange(stream->received, true)) {
      stream->heard = Clock::now();
      // Near the bound, the server's oldest unfinished body may now be another connection's.
      if (service_->bodies >= kServerOpenBytes) tell_server_freed();
    }
    const bool is_head = !std::exchange(stream->head_received, true);
    if (is_head && !stream->received) judge_body(*stream);
    if (is_head && !stream->received &&
        equals_ignore_case(stream->request.header("expect").value_or(""), "100-continue")) {
      std::string name = ":status", value = "100";
      auto status = field(name, value);
      nghttp2_submit_headers(session_.get(), 0, stream->id, nullptr, &status, 1, nullptr);
    }
    stream->changed.notify_all();
  }

  /// A body is read only when it is wanted, and when it can fit.
  void judge_body(Stream& stream) {
    auto& request = stream.request;
    if (stream.refusal || (service_->check && !service_->check(request))) {
      stream.reads_body = false;
      stream.received = request.body_withheld = true;
      return;
    }
    auto length = parse_integer<std::size_t>(request.header("content-length").value_or(""));
    if (length && *length > kMaxBodyBytes) {
      stream.reads_body = false;
      stream.received = request.body_too_large = true;
    } else if (length) {
      stream.need = *length;
    }
    stream.heard = Clock::now();
  }

  static Task<> serve_stream(std::shared_ptr<Session> session, std::shared_ptr<Stream> stream) {
    if (!co_await session->answer(*stream))
      nghttp2_submit_rst_stream(session->session_.get(), 0, stream->id, NGHTTP2_CANCEL);
    session->has_output_.notify_all();
  }

  Task<bool> answer(Stream& stream) {
    // A head that is not all there holds up the whole connection, which then ends.
    if (!co_await stream.changed.wait([&] { return stream.head_received; },
                                      stream.opened + kHeadPatience)) {
      nghttp2_session_terminate_session(session_.get(), NGHTTP2_NO_ERROR);
      co_return true;
    }
    auto deadline = deadline_after(kClientPatience);
    if (!co_await stream.changed.wait([&] { return stream.received; }, deadline)) co_return false;
    // The body counts against the bounds until the handler takes it.
    if (!co_await room_.wait([&] { return may_answer(); }, deadline)) co_return false;
    release_body(stream);
    enter(stream, Occupancy::Phase::Answering);
    bool head_only = stream.request.method == "HEAD";
    auto refuse = [status = stream.refusal.value_or(0)](Request) -> Task<Response> {
      co_return Response(status);
    };
    auto response = co_await respond(stream.refusal ? Handler(refuse) : service_->handler,
                                     std::move(stream.request));

    bool has_body = !head_only && response.has_content();
    if (!submit_head(stream, response, has_body)) co_return false;
    co_return !has_body || co_await send_body(stream, *response.body, response.only_waits);
  }

  bool submit_head(Stream& stream, Response& response, bool has_body) {
    response.headers.emplace(response.headers.begin(), ":status", std::to_string(response.status));
    std::vector<nghttp2_nv> fields;
    for (auto& [name, value] : response.headers) fields.push_back(field(name, value));
    nghttp2_data_provider body{.source = {.ptr = &stream}, .read_callback = read_body};
    bool submitted = nghttp2_submit_response(session_.get(), stream.id, fields.data(),
                                             fields.size(), has_body ? &body : nullptr) == 0;
    has_output_.notify_all();
    return submitted;
  }

  Task<bool> send_body(Stream& stream, Body& body, bool only_waits) {
    using enum Occupancy::Phase;
    while (!stream.body_ended) {
      enter(stream, only_waits ? Listening : Answering);
      auto piece = co_await body.next();
      if (!piece) {
        log::error("Could not read a response body: {}", piece.error());
        co_return false;
      }
      stream.piece = std::move(*piece);
      hold_unsent(stream, stream.piece);
      stream.body_ended = stream.piece.empty();
      nghttp2_session_resume_data(session_.get(), stream.id);
      has_output_.notify_all();
      while (auto left = stream.unsent.size()) {
        enter(stream, Occupancy::Phase::Sending);
        auto deadline = deadline_after(kClientPatience);
        if (!co_await stream.changed.wait([&] { return stream.unsent.size() < left; }, deadline))
          co_return false;
      }
    }
    co_return true;
  }

  static ssize_t read_body(nghttp2_session*, std::int32_t, std::uint8_t* buffer, size_t room,
                           std::uint32_t* flags, nghttp2_data_source* source, void* data) {
    auto& stream = *static_cast<Stream*>(source->ptr);
    if (stream.body_ended)
      *flags |= NGHTTP2_DATA_FLAG_EOF;
    else if (stream.unsent.empty())
      return NGHTTP2_ERR_DEFERRED;
    auto count = stream.unsent.copy(reinterpret_cast<char*>(buffer), room);
    self(data).take_unsent(stream, count);
    stream.changed.notify_all();
    return static_cast<ssize_t>(count);
  }

  Executor executor_;
  std::shared_ptr<Http2Service> service_;
  std::shared_ptr<Occupancy> occupancy_;
  FrameEdges edges_;
  std::size_t bodies_ = 0;  ///< Of `service_->bodies`, what this connection holds.
  std::size_t owed_ = 0;    ///< Of `bodies_`, what is not yet given back as the connection's room.
  std::size_t discarded_ = 0;     ///< Received and dropped, and not yet given back as room.
  Instant given_ = Clock::now();  ///< When the client was last given the connection's room.
  bool starved_ = false;          ///< Whether room is withheld from the connection.
  std::size_t unsent_ = 0;
  Condition room_;  ///< Told when `unsent_`, or the server's, falls below its bound.
  std::map<std::int32_t, std::shared_ptr<Stream>> streams_;
  Condition has_output_;
  CHandle<nghttp2_session, nghttp2_session_del> session_;
};

}  // namespace

Task<> serve_http2(Socket& socket, std::shared_ptr<Http2Service> service,
                   std::shared_ptr<Occupancy> occupancy) {
  auto session = std::make_shared<Session>(co_await asio::this_coro::executor, std::move(service),
                                           std::move(occupancy));
  co_await session->run(socket);
}

}  // namespace quovix::http
