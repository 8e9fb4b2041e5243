#include "http/http2.h"

#include <nghttp2/nghttp2.h>

#include <algorithm>
#include <array>
#include <list>
#include <map>
#include <optional>
#include <ranges>
#include <set>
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
/// the bounds of a few connections of the server's, only the connections that hold the oldest
/// unfinished bodies, as many, are given more room, so that the server's bound holds and those
/// bodies still finish; one window of 64 KiB for each connection may be in flight beyond it.
/// Bodies that keep the others waiting are let go of together, as many as have a turn, so that a
/// client whose bodies stop once they are the oldest costs the others one second for each few.
/// A connection holds a turn for `kTurnTime` at most while one without a turn waits for room, so
/// that one that sends just enough to keep it cannot hold it with one body after another. While
/// bodies are let go of so, ever more of the connections next in line are judged as the turns are,
/// those whose room is withheld given their window back once to see whether they use it, so that a
/// crowd of connections whose bodies have stopped goes in a few seconds, not four at a time. Each
/// trial costs the room that it gives, so a crowd whose clients fill it before they stop goes only
/// as fast as that room is freed.
constexpr std::size_t kConnectionBodyBytes = 2 * kMaxBodyBytes;
constexpr std::size_t kServerBodyBytes = 64 * 1024 * 1024;
constexpr std::size_t kTurns = 4;
constexpr std::size_t kServerOpenBytes = kServerBodyBytes - kTurns * kConnectionBodyBytes;
constexpr Duration kTurnTime = 15s;

/// While others wait for room, how long a client may hold room, or an answer that it does not
/// take, without using it.
constexpr Duration kSilence = 1s;

/// The room that each stream's body has to arrive in. A connection gives more to its oldest
/// unfinished body first, and keeps room for one whole body beside the first window of every
/// stream it may open, so that its oldest body always fits.
constexpr std::uint32_t kStreamWindow = 32 * 1024;
constexpr std::size_t kFirstWindows = std::size_t(kMaxStreams) * kStreamWindow;
static_assert(kFirstWindows + kMaxBodyBytes <= kConnectionBodyBytes);

/// Less than this, taken of an answer, is no progress: a client that trickles bytes keeps others
/// waiting as one that takes none.
constexpr std::size_t kProgressBytes = kStreamWindow / 2;

/// The same for the bodies of a connection with a turn, which others wait for: what two windows
/// bring in a second, unless the client has used all the room it had.
constexpr std::size_t kBodyProgressBytes = 2 * kStreamWindow;

/// What they may hold of responses that the client has not taken. Past the connection's, its next
/// request waits to be answered; past the server's, the connection that has taken least for
/// longest goes.
constexpr std::size_t kConnectionUnsentBytes = 1024 * 1024;
constexpr std::size_t kServerUnsentBytes = 64 * 1024 * 1024;

/// The most that one write to the socket carries.
constexpr std::size_t kSendBytes = 64 * 1024;

std::string_view as_text(const std::uint8_t* bytes, std::size_t size) {
  return {reinterpret_cast<const char*>(bytes), size};
}

nghttp2_nv field(std::string& name, std::string& value) {
  return {reinterpret_cast<std::uint8_t*>(name.data()),
          reinterpret_cast<std::uint8_t*>(value.data()), name.size(), value.size(), 0};
}

/// A place in an ordered list, which its holder leaves from wherever it stands at no cost.
template <class T>
class Place {
 public:
  Place() = default;
  Place(const Place&) = delete;
  Place& operator=(const Place&) = delete;
  ~Place() { leave(); }

  bool taken() const { return place_.has_value(); }
  /// At the end, also when it had a place already.
  void join(std::list<T*>& list, T* holder) {
    leave();
    list_ = &list;
    place_ = list.insert(list.end(), holder);
  }
  void leave() {
    if (place_) list_->erase(*std::exchange(place_, std::nullopt));
  }

 private:
  std::list<T*>* list_ = nullptr;
  std::optional<typename std::list<T*>::iterator> place_;
};

constexpr std::array kLeastBusyFirst{Occupancy::Phase::Idle, Occupancy::Phase::Listening,
                                     Occupancy::Phase::Receiving, Occupancy::Phase::Sending,
                                     Occupancy::Phase::Answering};

class Session;

struct Stream {
  /// Whether its body is still arriving, to be kept.
  bool reads() const { return reads_body && !received; }

  Session* session = nullptr;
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
  /// Of the body, what the library has not yet been told is consumed: room for it is not given
  /// back until it is. The windows themselves are the library's to count.
  std::size_t unconsumed = 0;
  std::size_t unheard = 0;       ///< Arrived since `heard`, too little to be progress.
  Instant heard = Clock::now();  ///< When its client last made progress with the body.
  Instant given = Clock::now();  ///< When its client was last given room that it had waited for.
  std::uint64_t arrival = 0;     ///< Where it stands among the server's bodies, oldest first.
  Place<Stream> arriving;        ///< Among its connection's bodies that are arriving.
  Place<Stream> waiting;         ///< Among the whole bodies that wait to be answered.
  Instant waiting_since;
  std::string scheme;
  bool has_host = false;
  bool closed = false;

  std::string piece;  ///< Of the response body.
  std::string_view unsent;
  std::size_t counted = 0;       ///< Of `unsent`, what counts against the bounds.
  std::size_t untaken = 0;       ///< Taken since `taken`, too little to be progress.
  Instant taken = Clock::now();  ///< When its client last made progress taking the response.
  bool body_ended = false;

  Condition changed;
  Job job;
};

}  // namespace

/// What all connections count against: single-threaded, as they are.
struct Http2Service::Bounds {
  /// Request bodies that no handler has taken yet, and responses that no client has taken yet,
  /// in bytes, over all connections.
  std::size_t bodies = 0;
  std::size_t unsent = 0;
  std::uint64_t arrivals = 0;  ///< Bodies that have begun to arrive, ever.
  /// Connections with bodies that are arriving, by the arrival of their oldest: near the bound of
  /// bodies, only the first `kTurns` are given room.
  std::set<std::pair<std::uint64_t, Session*>> by_oldest;
  std::list<Stream*> waiting;  ///< Whole bodies whose answers wait, longest first.
  /// Connections that hold answers not taken, by when each last made progress taking them: past
  /// the bound, the first goes first.
  std::set<std::pair<Instant, Session*>> answering;
  std::list<Session*> starved;  ///< Connections whose room is withheld.
  /// Past the turns, how many connections in line are judged as the turns are, while the sweep
  /// finds some that keep others waiting: it doubles with each round that lets go of any, and
  /// falls to none once two seconds pass without, or the server is short of its bound.
  std::size_t reach = 0;
  Instant gave_up_at;  ///< When the sweep last let go of a body that kept others waiting.
  /// Passes of trials, ever: within each, a connection whose room is withheld is given its
  /// window back once, on trial, to see whether it uses it, and once more after each time it
  /// goes to the back of the line. A pass ends once all in line have had theirs, or with the
  /// rounds that let go of bodies.
  std::uint64_t trials = 0;
  /// What the bodies and the room on trial may come to as a trial is given: the bodies held as
  /// the first of these rounds began, and a connection's bound short of the server's at most, so
  /// that the turns have no less room than they had. Room on trial that is not used by the time
  /// it is judged is the one window that its connection may have in flight.
  std::size_t trial_ceiling = 0;
  /// Of the room given on trial and not yet judged, what has not come.
  std::size_t trial_bytes = 0;
  std::list<Session*> trying;  ///< Connections whose trial is not yet judged, the first first.
  Condition answer_room;       ///< Told when `unsent` falls below its bound.
  bool sweeping = false;
  Job sweeper;  ///< While any connection is starved, lets go of bodies that others wait for.
};

Http2Service::Http2Service(Handler handler, HeadCheck check)
    : handler(std::move(handler)), check(std::move(check)), bounds(std::make_unique<Bounds>()) {}

Http2Service::~Http2Service() = default;

namespace {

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
/// and shares the session because a cancelled one unwinds after the connection has ended. The
/// library keeps the one account of each window; the session tells it what of each body it has
/// consumed once that body may grow.
class Session final : public std::enable_shared_from_this<Session> {
 public:
  using Bounds = Http2Service::Bounds;

  Session(Executor executor, std::shared_ptr<Http2Service> service,
          std::shared_ptr<Occupancy> occupancy)
      : executor_(std::move(executor)),
        service_(std::move(service)),
        bounds_(*service_->bounds),
        occupancy_(std::move(occupancy)),
        // The preface is a head like any other, and its patience runs from the connection.
        edges_(occupancy_->since()) {}

  Task<> run(Socket& socket) {
    if (!open()) co_return;
    settle();
    ScopeExit leave([this] {
      starved_.leave();
      end_trial();
      leave_answering();
      if (ranked_) bounds_.by_oldest.erase(*std::exchange(ranked_, std::nullopt));
    });
    ScopeExit cancel_streams([this] {
      ended_ = true;
      while (!streams_.empty()) close_stream(streams_.begin()->first);
    });
    if (co_await race(race_frames(socket), occupancy_->evicted.happened())) co_return;
    // Room is made for another connection: the client is told so, and the streams end.
    nghttp2_session_terminate_session(session_.get(), NGHTTP2_NO_ERROR);
    co_await flush(socket, deadline_after(1s));
  }

  /// Gives the client back the room that its bodies took, as far as they may grow. The
  /// connection's room comes back whole, unless the server is near its bound and the connection
  /// has no turn: others hold the server's oldest bodies. A stream's comes back while what the
  /// connection's bodies may come to stays within its bound: for its oldest unfinished body first,
  /// and for each other only beside all that those older than it may still need. Each is told at
  /// once. A connection on trial has its room back once, whatever the server holds.
  void give_room(bool on_trial = false) {
    if (ended_) return starved_.leave();
    auto* session = session_.get();
    bool told = false;
    if (unconsumed_ == 0 || on_trial || may_grow()) {
      if (unconsumed_ != 0) {
        nghttp2_session_consume_connection(session, std::exchange(unconsumed_, 0));
        told = true;
      }
      if (starved_.taken()) {
        starved_.leave();
        given_ = Clock::now();
      }
    } else if (arriving_.empty()) {
      // No body waits for that room, so no one waits for this connection: the next body's head
      // asks for the room again.
      starved_.leave();
    } else if (!starved_.taken()) {
      starved_.join(bounds_.starved, this);
      if (!std::exchange(bounds_.sweeping, true)) bounds_.sweeper = Job(executor_, sweep(bounds_));
    }
    // What the bodies hold, and what every stream, open or not, may yet send once the room given
    // so far is all told. A stream is given back all that it is owed or nothing: the library
    // tells only room that comes to half a window, so a part might never reach the client. The
    // oldest may pass the bound by a window, as none of it can come beyond its need.
    auto committed = bodies_ + kFirstWindows - owed_;
    auto give = [&](Stream& stream, std::size_t bound) {
      if (committed + stream.unconsumed > bound) return false;
      if (stream_room(stream) <= 0) stream.given = Clock::now();
      nghttp2_session_consume_stream(session, stream.id, stream.unconsumed);
      committed += stream.unconsumed;
      owed_ -= std::exchange(stream.unconsumed, 0);
      told = true;
      return true;
    };
    // Each body is given room only beside all that the bodies older than it may still need, so
    // that whichever is the oldest, once those before it are whole, still has room to finish.
    std::size_t reserved = 0;
    for (auto* stream : arriving_) {
      if (stream->unconsumed != 0) {
        const bool oldest = stream == arriving_.front();
        if (!give(*stream, oldest
                               ? kConnectionBodyBytes + kStreamWindow
                               : kConnectionBodyBytes - std::min(reserved, kConnectionBodyBytes)))
          break;
      }
      const auto coming = stream->held + std::max(stream_room(*stream), 0);
      reserved += stream->need - std::min(stream->need, coming);
      if (committed + reserved >= kConnectionBodyBytes) break;
    }
    if (told) has_output_.notify_all();
  }

  /// Whether the stream's client, having room to send its body (or nothing left to send but its
  /// end), has made no progress with it, nor with any other of the connection's, since
  /// `silent_since`. A client that has no room keeps no one waiting.
  bool keeps_waiting(const Stream& stream, Instant silent_since) const {
    if (stream.refusal) return false;
    const bool may_send =
        stream.held >= stream.need || (stream_room(stream) > 0 && connection_room() > 0);
    return may_send && std::max({stream.heard, stream.given, given_, heard_}) <= silent_since;
  }

  /// Answers the body 408 and lets go of it.
  void give_up(Stream& stream) {
    stream.refusal = 408;
    stream.received = true;
    stream.request.body = {};
    stop_arriving(stream);
    stream.waiting.leave();
    release_body(stream);
    stream.changed.notify_all();
  }

  /// Ends the connection to make room for others' answers: what it has not taken counts no more.
  void evict() {
    if (std::exchange(evicted_, true)) return;
    for (const auto& stream : streams_ | std::views::values) drop_unsent(*stream);
    occupancy_->evicted.set();
  }

 private:
  static Session& self(void* data) { return *static_cast<Session*>(data); }

  /// While any connection is starved, lets go of the bodies that their clients keep waiting: the
  /// oldest of each connection that has a turn, and so has the server's room, and of each that
  /// has one after it and does so too, and the whole bodies whose clients do not take their
  /// answers. All that do go at once, as long as the server was near its bound as the round began.
  /// A connection that keeps the others waiting so loses its silent bodies with it and goes to the
  /// back of the line with the rest, as does one that has held its turn for long enough, and where
  /// the bound is reached all the same, the youngest bodies of those without a turn go. While
  /// rounds let go of bodies so, ever more of the connections next in line are judged with the
  /// turns. The sweep is cancelled only as the bounds go, so it leaves them alone on its way out
  /// then.
  static Task<> sweep(Bounds& bounds) {
    for (auto last = Clock::now(); !bounds.starved.empty();) {
      const auto now = Clock::now();
      const auto silent_since = now - kSilence;
      const auto standing = bounds.bodies;
      pass_long_turns(bounds, now - std::exchange(last, now));
      bool gave_up = false;
      for (bool again = true; again;) {
        again = false;
        std::array<Stream*, kTurns> turns{};
        for (auto [turn, place] = std::pair(turns.begin(), bounds.by_oldest.begin());
             turn != turns.end() && place != bounds.by_oldest.end(); ++turn, ++place)
          *turn = place->second->arriving_.front();
        for (auto* oldest : turns) {
          if (!oldest || standing < kServerOpenBytes) break;
          if (!oldest->session->keeps_waiting(*oldest, silent_since)) continue;
          oldest->session->give_up_with_silent(*oldest, silent_since);
          again = gave_up = true;
        }
      }
      if (gave_up && bounds.reach == 0) {
        ++bounds.trials;
        bounds.trial_ceiling = std::min(standing, kServerBodyBytes - kConnectionBodyBytes);
        bounds.reach = kTurns;
      }
      if (standing >= kServerOpenBytes && judge_past_turns(bounds, silent_since)) gave_up = true;
      if (gave_up) {
        bounds.gave_up_at = now;
        bounds.reach = std::min(2 * bounds.reach, std::max(bounds.by_oldest.size(), kTurns));
      } else if (bounds.bodies < kServerOpenBytes || now - bounds.gave_up_at > 2 * kSilence) {
        bounds.reach = 0;
      }
      if (bounds.bodies >= kServerBodyBytes) shed_youngest(bounds);
      while (bounds.bodies >= kServerOpenBytes && !bounds.waiting.empty()) {
        auto* longest = bounds.waiting.front();
        if (longest->waiting_since > silent_since) break;
        longest->session->give_up(*longest);
      }
      co_await sleep_for(kSilence / 4);
      // A wait that had ended as the bounds went comes back all the same, to bounds that are gone.
      const auto state = co_await asio::this_coro::cancellation_state;
      if (state.cancelled() != asio::cancellation_type::none) co_return;
    }
    bounds.reach = 0;
    while (!bounds.trying.empty()) bounds.trying.front()->end_trial();
    bounds.sweeping = false;
  }

  /// Judges the connections next in line after the turns, as many as `reach`, and those whose
  /// trial has had its second: each whose client has room and keeps others waiting loses its
  /// silent bodies and goes to the back of the line, as a turn's does. Each whose room is withheld
  /// and that has not been tried in this pass is given its window back, within the ceiling, and
  /// is judged once it has had a second. Gives whether any body was let go of.
  static bool judge_past_turns(Bounds& bounds, Instant silent_since) {
    std::vector<Session*> judged;
    while (!bounds.trying.empty() && bounds.trying.front()->tried_at_ <= silent_since) {
      judged.push_back(bounds.trying.front());
      judged.back()->end_trial();
    }
    std::vector<Session*> untried;
    if (bounds.reach != 0) {
      auto place = std::next(bounds.by_oldest.begin(), std::min(kTurns, bounds.by_oldest.size()));
      for (std::size_t count = 0; count < bounds.reach && place != bounds.by_oldest.end();
           ++count, ++place) {
        auto* session = place->second;
        if (session->may_try())
          untried.push_back(session);
        else
          judged.push_back(session);
      }
      // Once all in line have had their trial, each may have another.
      if (place == bounds.by_oldest.end() && untried.empty() && bounds.trying.empty())
        ++bounds.trials;
    }
    // Found first, since letting go of bodies ranks their connection anew. One whose trial has
    // just been judged is not tried again at once.
    std::set<Session*> seen;
    std::erase_if(judged, [&](Session* session) { return !seen.insert(session).second; });
    bool gave_up = false;
    for (auto* session : judged) {
      if (session->arriving_.empty()) continue;
      auto& oldest = *session->arriving_.front();
      if (!session->keeps_waiting(oldest, silent_since)) continue;
      session->give_up_with_silent(oldest, silent_since);
      gave_up = true;
    }
    for (auto* session : untried)
      if (!seen.contains(session) && !session->try_room()) break;
    return gave_up;
  }

  /// Counts `passed` against each connection with a turn that has room while one without a turn
  /// waits for it. One that has so held its turn for `kTurnTime` goes to the back of the line with
  /// its bodies, which then wait for room as others do, and the next is given room.
  static void pass_long_turns(Bounds& bounds, Duration passed) {
    std::array<Session*, kTurns> turns{};
    std::size_t starved = 0;
    for (auto [turn, place] = std::pair(turns.begin(), bounds.by_oldest.begin());
         turn != turns.end() && place != bounds.by_oldest.end(); ++turn, ++place) {
      *turn = place->second;
      starved += (*turn)->starved_.taken() ? 1 : 0;
    }
    if (bounds.bodies < kServerOpenBytes || bounds.starved.size() == starved) return;
    bool passed_on = false;
    for (auto* session : turns) {
      if (!session || session->starved_.taken()) continue;
      session->turn_held_ += passed;
      if (session->turn_held_ < kTurnTime) continue;
      session->to_back();
      session->give_room();
      passed_on = true;
    }
    if (passed_on) give_turns_room(bounds);
  }

  /// A connection that has lost its turn still holds what its bodies were given beside its oldest
  /// then. Where that brings the server to its bound and so stops a connection that has a turn,
  /// the youngest bodies of those without one are let go of, until a connection's bound is free.
  static void shed_youngest(Bounds& bounds) {
    const auto turns_end =
        std::next(bounds.by_oldest.begin(), std::min(kTurns, bounds.by_oldest.size()));
    if (std::none_of(bounds.by_oldest.begin(), turns_end,
                     [](const auto& place) { return place.second->starved_.taken(); }))
      return;
    std::vector<Stream*> youngest;
    std::size_t held = bounds.bodies;
    for (auto place = bounds.by_oldest.rbegin();
         place.base() != turns_end && held + kConnectionBodyBytes > kServerBodyBytes; ++place)
      for (auto* stream : place->second->arriving_ | std::views::reverse)
        if (stream->held != 0 && held + kConnectionBodyBytes > kServerBodyBytes) {
          youngest.push_back(stream);
          held -= stream->held;
        }
    // Found first, since letting go of a body ranks its connection anew.
    for (auto* stream : youngest) stream->session->give_up(*stream);
  }

  /// Past the server's bound of answers not taken, the connection that has taken least for
  /// longest goes, once it has taken nothing for a while. Gives when the next one may go.
  static Instant evict_untaken(Bounds& bounds) {
    const auto silent_since = Clock::now() - kSilence;
    while (bounds.unsent >= kServerUnsentBytes && !bounds.answering.empty()) {
      auto* least = bounds.answering.begin()->second;
      if (least->taken_ > silent_since) return least->taken_ + kSilence;
      least->evict();
      least->leave_answering();
    }
    return kNever;
  }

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

  /// Appends what the library has to say, up to a piece of `kSendBytes`, so that a burst of
  /// small frames goes out in one write. False when the library has failed.
  bool gather(std::string& out) {
    const std::uint8_t* bytes = nullptr;
    ssize_t size = 0;
    while (out.size() < kSendBytes && (size = nghttp2_session_mem_send(session_.get(), &bytes)) > 0)
      out += as_text(bytes, static_cast<std::size_t>(size));
    return size >= 0;
  }

  /// Sends what the library has to say, for as long as the client takes it by `deadline`.
  Task<> flush(Socket& socket, Instant deadline) {
    for (std::string out; gather(out) && !out.empty(); out.clear()) {
      auto patience = deadline - Clock::now();
      if (patience <= Duration() || !co_await socket.send(out, patience)) co_return;
    }
  }

  Task<> send_frames(Socket& socket) {
    auto* session = session_.get();
    std::string out;
    while (nghttp2_session_want_read(session) || nghttp2_session_want_write(session)) {
      bool failed = false;
      out.clear();
      co_await has_output_.wait([&] {
        failed = !gather(out);
        return failed || !out.empty() || !nghttp2_session_want_read(session);
      });
      if (failed || out.empty() || !co_await socket.send(out, kClientPatience)) co_return;
    }
  }

  Stream* find(std::int32_t id) {
    auto stream = streams_.find(id);
    return stream == streams_.end() ? nullptr : stream->second.get();
  }

  void open_stream(std::int32_t id) {
    auto stream = streams_[id] = std::make_shared<Stream>();
    stream->session = this;
    stream->id = id;
    ++phases_[busyness(stream->phase)];
    settle();
    stream->job = Job(executor_, serve_stream(shared_from_this(), stream));
  }

  void close_stream(std::int32_t id) {
    auto* stream = find(id);
    if (!stream) return;
    stream->job.cancel();
    stop_arriving(*stream);
    stream->waiting.leave();
    release_body(*stream);
    drop_unsent(*stream);
    // Its coroutine may yet run up to where it sees that it is cancelled.
    stream->closed = true;
    --phases_[busyness(stream->phase)];
    streams_.erase(id);
    settle();
  }

  std::int32_t stream_room(const Stream& stream) const {
    return nghttp2_session_get_stream_local_window_size(session_.get(), stream.id);
  }
  std::int32_t connection_room() const {
    return nghttp2_session_get_local_window_size(session_.get());
  }

  /// Whether the connection may be given room for more of its bodies.
  bool may_grow() const {
    return bounds_.bodies < kServerOpenBytes || (bounds_.bodies < kServerBodyBytes && has_turn());
  }

  /// Whether its oldest unfinished body is among the oldest of the server's connections'.
  bool has_turn() const {
    auto place = bounds_.by_oldest.begin();
    for (std::size_t turn = 0; turn < kTurns && place != bounds_.by_oldest.end(); ++turn, ++place)
      if (place->second == this) return true;
    return false;
  }

  /// From when its head has come, the body is ranked by age on the connection and the server.
  void start_arriving(Stream& stream) {
    stream.arrival = ++bounds_.arrivals;
    stream.arriving.join(arriving_, &stream);
    if (arriving_.size() == 1) rank();
  }

  /// Once a body is whole, or given up, the next oldest is given room, here and on the server.
  void stop_arriving(Stream& stream) {
    if (!stream.arriving.taken()) return;
    const bool was_oldest = arriving_.front() == &stream;
    const bool had_turn = was_oldest && has_turn();
    owed_ -= std::exchange(stream.unconsumed, 0);
    stream.arriving.leave();
    if (!was_oldest) return;
    rank();
    give_room();
    if (had_turn) give_turns_room(bounds_);
  }

  /// The connections that have a turn are given room, those that had waited for it.
  static void give_turns_room(Bounds& bounds) {
    auto place = bounds.by_oldest.begin();
    for (std::size_t turn = 0; turn < kTurns && place != bounds.by_oldest.end(); ++turn, ++place)
      if (auto* session = place->second; session->starved_.taken()) session->give_room();
  }

  /// Lets go of the connection's oldest body, which keeps the others waiting, and with it of each
  /// of its other bodies that does so too. The rest, whose room may have been withheld for the
  /// oldest, count as arriving now, so that the turn passes to the next connection.
  void give_up_with_silent(Stream& oldest, Instant silent_since) {
    std::vector<Stream*> silent;
    for (auto* stream : arriving_)
      if (stream != &oldest && keeps_waiting(*stream, silent_since)) silent.push_back(stream);
    // The rest first, so that the connection is ranked by them once these are gone.
    to_back();
    for (auto* stream : silent) give_up(*stream);
    give_up(oldest);
    give_turns_room(bounds_);
  }

  /// Its bodies count as arriving now, and the connection is ranked behind all others.
  void to_back() {
    for (auto* stream : arriving_) stream->arrival = ++bounds_.arrivals;
    tried_in_ = 0;
    rank();
  }

  /// Whether the connection's room is withheld, and it has not yet been tried in this pass.
  bool may_try() const {
    return starved_.taken() && !trying_.taken() && tried_in_ != bounds_.trials;
  }

  /// Gives the connection its window back on trial, if what it may so send stays within the
  /// ceiling. False when it does not.
  bool try_room() {
    if (bounds_.bodies + bounds_.trial_bytes + unconsumed_ > bounds_.trial_ceiling) return false;
    tried_in_ = bounds_.trials;
    tried_at_ = Clock::now();
    trial_ = unconsumed_;
    bounds_.trial_bytes += trial_;
    trying_.join(bounds_.trying, this);
    give_room(true);
    return true;
  }

  /// What was given on trial and has not come counts no more: it is the one window that the
  /// connection may have in flight.
  void end_trial() {
    bounds_.trial_bytes -= std::exchange(trial_, 0);
    trying_.leave();
  }

  /// Ranks the connection on the server by the arrival of its oldest unfinished body. Connections
  /// only ever move back, so one that has no turn now has its turn's time to come.
  void rank() {
    if (ranked_) bounds_.by_oldest.erase(*std::exchange(ranked_, std::nullopt));
    if (!arriving_.empty())
      ranked_ = bounds_.by_oldest.emplace(arriving_.front()->arrival, this).first;
    if (!has_turn()) turn_held_ = {};
  }

  void release_body(Stream& stream) {
    if (stream.held == 0) return;
    bodies_ -= stream.held;
    bounds_.bodies -= std::exchange(stream.held, 0);
    give_room();
    // Below the bound, every connection may grow again, and short of it, those with a turn.
    while (bounds_.bodies < kServerOpenBytes && !bounds_.starved.empty())
      bounds_.starved.front()->give_room();
    if (bounds_.bodies < kServerBodyBytes) give_turns_room(bounds_);
  }

  void hold_unsent(Stream& stream, std::string_view piece) {
    stream.unsent = piece;
    if (stream.closed || evicted_ || piece.empty()) return;
    stream.counted = piece.size();
    // A connection that took all that it held starts afresh; one that ended streams whose answers
    // it had not taken, and asks again, keeps its place from when it last took any.
    if (!answering_) {
      if (!dropped_) taken_ = Clock::now();
      untaken_ = 0;
      answering_ = bounds_.answering.emplace(taken_, this).first;
    }
    unsent_ += piece.size();
    bounds_.unsent += piece.size();
    stream.untaken = 0;
    stream.taken = Clock::now();
  }

  /// Taking a whole piece, or enough of it, is progress for the stream, which keeps its patience,
  /// and counts as news for the connection. The connection is judged by all of its streams
  /// together: taking enough over all of them, or all that it held, puts it at the end of those
  /// that the server would end first, so that a client that takes many answers a little at a
  /// time is not taken for one that takes none.
  void take_unsent(Stream& stream, std::size_t count) {
    if (count == 0) return;
    stream.unsent.remove_prefix(count);
    uncount(stream, std::min(count, stream.counted));
    untaken_ += count;
    if (unsent_ == 0 || untaken_ >= kProgressBytes) {
      untaken_ = 0;
      dropped_ = false;
      taken_ = Clock::now();
      if (answering_) {
        bounds_.answering.erase(*answering_);
        answering_ = bounds_.answering.emplace(taken_, this).first;
      }
    }
    stream.untaken += count;
    if (!stream.unsent.empty() && stream.untaken < kProgressBytes) return;
    stream.untaken = 0;
    stream.taken = Clock::now();
    if (stream.unsent.empty()) stream.changed.notify_all();
    settle();
  }

  void drop_unsent(Stream& stream) {
    if (stream.counted != 0) dropped_ = true;
    uncount(stream, stream.counted);
  }

  void leave_answering() {
    if (answering_) bounds_.answering.erase(*std::exchange(answering_, std::nullopt));
  }

  void uncount(Stream& stream, std::size_t count) {
    if (count == 0) return;
    const bool connection_was_full = unsent_ >= kConnectionUnsentBytes;
    const bool server_was_full = bounds_.unsent >= kServerUnsentBytes;
    stream.counted -= count;
    unsent_ -= count;
    bounds_.unsent -= count;
    if (unsent_ == 0) leave_answering();
    if (server_was_full && bounds_.unsent < kServerUnsentBytes) bounds_.answer_room.notify_all();
    if (connection_was_full && unsent_ < kConnectionUnsentBytes) room_.notify_all();
  }

  /// Until the connection and the server hold less than their bounds of answers not taken; past
  /// the server's, the connection that takes least goes. A body that waits meanwhile is held.
  Task<bool> wait_to_answer(Stream& stream) {
    const auto deadline = deadline_after(kClientPatience);
    auto may_answer = [&] {
      return unsent_ < kConnectionUnsentBytes && bounds_.unsent < kServerUnsentBytes;
    };
    if (may_answer()) co_return true;
    if (stream.held != 0) {
      stream.waiting_since = Clock::now();
      stream.waiting.join(bounds_.waiting, &stream);
    }
    ScopeExit leave([&] { stream.waiting.leave(); });
    while (true) {
      if (!co_await room_.wait([&] { return unsent_ < kConnectionUnsentBytes; }, deadline))
        co_return false;
      if (bounds_.unsent < kServerUnsentBytes) co_return true;
      const auto next = evict_untaken(bounds_);
      if (bounds_.unsent < kServerUnsentBytes) co_return true;
      co_await bounds_.answer_room.wait([&] { return bounds_.unsent < kServerUnsentBytes; },
                                        std::min(deadline, next));
      if (Clock::now() >= deadline) co_return false;
    }
  }

  static std::size_t busyness(Occupancy::Phase phase) {
    return std::ranges::find(kLeastBusyFirst, phase) - kLeastBusyFirst.begin();
  }

  /// A stream that has closed counts no more, though its coroutine may run on until it next waits:
  /// a file's piece that was being read when the client reset it still comes.
  void enter(Stream& stream, Occupancy::Phase phase) {
    if (stream.closed) return;
    --phases_[busyness(stream.phase)];
    ++phases_[busyness(phase)];
    stream.phase = phase;
    settle();
  }

  /// The connection stands as its busiest stream: one that the server works on, else one that
  /// waits for the client to take a response, else one whose request is arriving, else an event
  /// stream that waits for news.
  void settle() {
    auto phase = Occupancy::Phase::Idle;
    for (std::size_t busy = 0; busy < kLeastBusyFirst.size(); ++busy)
      if (phases_[busy] != 0) phase = kLeastBusyFirst[busy];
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
    const auto tried = std::min(trial_, bytes.size());
    trial_ -= tried;
    bounds_.trial_bytes -= tried;
    auto* stream = find(id);
    if (stream && stream->reads() && stream->request.body.size() + bytes.size() > kMaxBodyBytes) {
      stream->received = stream->request.body_too_large = true;
      stop_arriving(*stream);
      stream->changed.notify_all();
    }
    if (!stream || !stream->reads()) {
      // What is not read is dropped as it comes, and only its connection is given the room back.
      nghttp2_session_consume_connection(session_.get(), bytes.size());
      return;
    }
    stream->request.body += bytes;
    stream->held += bytes.size();
    stream->unconsumed += bytes.size();
    owed_ += bytes.size();
    unconsumed_ += bytes.size();
    bodies_ += bytes.size();
    bounds_.bodies += bytes.size();
    stream->unheard += bytes.size();
    if (stream->unheard >= kBodyProgressBytes) {
      stream->unheard = 0;
      stream->heard = Clock::now();
    }
    unheard_ += bytes.size();
    if (unheard_ >= kBodyProgressBytes) {
      unheard_ = 0;
      heard_ = Clock::now();
    }
  }

  void on_frame(const nghttp2_frame_hd& frame) {
    auto* stream = find(frame.stream_id);
    if (!stream || (frame.type != NGHTTP2_HEADERS && frame.type != NGHTTP2_DATA)) return;
    bool changed = false;
    if ((frame.flags & NGHTTP2_FLAG_END_STREAM) != 0 && !std::exchange(stream->received, true)) {
      stream->heard = Clock::now();
      stop_arriving(*stream);
      changed = true;
    }
    if (!std::exchange(stream->head_received, true)) {
      changed = true;
      if (!stream->received) judge_body(*stream);
      if (!stream->received &&
          equals_ignore_case(stream->request.header("expect").value_or(""), "100-continue")) {
        std::string name = ":status", value = "100";
        auto status = field(name, value);
        nghttp2_submit_headers(session_.get(), 0, stream->id, nullptr, &status, 1, nullptr);
      }
    }
    if (changed) stream->changed.notify_all();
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
      return;
    }
    if (length) stream.need = *length;
    stream.heard = Clock::now();
    start_arriving(stream);
  }

  /// Whether the server withholds room from the stream's client, which it is then not charged.
  bool withholds(const Stream& stream) const {
    return starved_.taken() || (stream.unconsumed != 0 && stream_room(stream) <= 0);
  }

  /// Until the whole body has come. The client has the patience of any other for it, counted
  /// from the head or from when it was last given room that it had waited for.
  Task<bool> receive_body(Stream& stream) {
    auto patience_ends = [&] {
      return std::max({stream.opened, stream.given, given_}) + kClientPatience;
    };
    while (!stream.received) {
      const auto deadline = withholds(stream) ? deadline_after(kClientPatience) : patience_ends();
      if (co_await stream.changed.wait([&] { return stream.received; }, deadline)) break;
      if (!withholds(stream) && Clock::now() >= patience_ends()) co_return false;
    }
    co_return true;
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
    if (!co_await receive_body(stream)) co_return false;
    // The body counts against the bounds until the handler takes it.
    if (!co_await wait_to_answer(stream)) co_return false;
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

  /// A client that makes no progress taking a piece for as long as its patience is given up.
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
      if (!stream.unsent.empty()) enter(stream, Sending);
      while (!stream.unsent.empty()) {
        if (co_await stream.changed.wait([&] { return stream.unsent.empty(); },
                                         stream.taken + kClientPatience))
          break;
        if (Clock::now() >= stream.taken + kClientPatience) co_return false;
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
    return static_cast<ssize_t>(count);
  }

  Executor executor_;
  std::shared_ptr<Http2Service> service_;
  Bounds& bounds_;
  std::shared_ptr<Occupancy> occupancy_;
  FrameEdges edges_;
  std::size_t bodies_ = 0;  ///< Of `bounds_.bodies`, what this connection holds.
  /// Of its bodies, what the library has not yet been told is consumed for the connection.
  std::size_t unconsumed_ = 0;
  Instant given_ = Clock::now();  ///< When the client was last given room that it waited for.
  /// Arrived for its bodies since `heard_`, too little to be progress. A client whose uploads share
  /// a slow link may send less than that for each of them, and still make progress with them all.
  std::size_t unheard_ = 0;
  Instant heard_ = Clock::now();  ///< When its client last made progress with any of its bodies.
  Place<Session> starved_;        ///< Among the connections whose room is withheld.
  Duration turn_held_{};  ///< How long it has had a turn and room, while others waited for room.
  /// The pass of trials in which it was last tried, or none since it went to the back of the line.
  std::uint64_t tried_in_ = 0;
  Place<Session> trying_;  ///< Among the connections whose trial is not yet judged.
  Instant tried_at_;
  std::size_t trial_ = 0;  ///< Of the room given it on trial, what has not come.
  bool evicted_ = false;
  bool ended_ = false;
  std::size_t unsent_ = 0;
  std::size_t untaken_ = 0;       ///< Taken since `taken_`, too little to be progress.
  bool dropped_ = false;          ///< Answers were dropped untaken since `taken_`.
  Instant taken_ = Clock::now();  ///< When its client last made progress taking its answers.
  /// Among the connections that hold answers not taken.
  std::optional<std::set<std::pair<Instant, Session*>>::iterator> answering_;
  Condition room_;               ///< Told when `unsent_` falls below its bound.
  std::list<Stream*> arriving_;  ///< Its unfinished bodies, oldest first.
  /// Among the connections with unfinished bodies, by the arrival of their oldest.
  std::optional<std::set<std::pair<std::uint64_t, Session*>>::iterator> ranked_;
  std::size_t owed_ = 0;  ///< What its bodies are owed of room, all told.
  std::array<std::size_t, kLeastBusyFirst.size()> phases_{};  ///< How many streams are in each.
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
