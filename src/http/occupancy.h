#pragma once

#include <utility>

#include "base/condition.h"

namespace quovix::http {

/// How a connection stands, so that a server with too many connections can choose which to
/// close: one that waits for its next request or for news on an event stream first, then one that
/// waits for its client in the middle of an exchange, and never one whose request the server is
/// working on.
class Occupancy {
 public:
  enum class Phase {
    Receiving,  ///< A request has begun to arrive, and its head or body is not all there.
    Answering,  ///< The server is working on a request, or on the next piece of its response.
    Sending,    ///< A response waits for the client to take it.
    Listening,  ///< An event stream waits for something to tell.
    Idle,       ///< Between requests.
  };

  /// Told of every change below, while it watches.
  class Watcher {
   public:
    virtual void changed() = 0;

   protected:
    ~Watcher() = default;
  };

  Phase phase() const { return phase_; }
  /// When the phase began, or a response last went on.
  Instant since() const { return since_; }

  /// Without a change of phase, only a response going on counts as news.
  void enter(Phase phase) {
    if (phase == phase_ && phase != Phase::Sending) return;
    first_phase_ = false;
    phase_ = phase;
    since_ = Clock::now();
    tell();
  }

  /// Until the connection first leaves the phase that it begins in. A new connection whose
  /// request waits to be read has not had its turn: it does not wait for its client, and is not
  /// closed to make room.
  bool in_first_phase() const { return first_phase_; }

  /// To be told before the connection waits for its client's bytes, which it may be closed for
  /// from then on.
  void waits_for_client() {
    if (first_phase_) tell();
  }

  /// Whether its client has sent it anything yet.
  bool has_heard() const { return heard_; }
  void hear() {
    if (std::exchange(heard_, true)) return;
    tell();
  }

  /// Set when the connection is to close to make room for another.
  Event evicted;

  /// One watcher at a time, which stops watching before it goes; none is the default.
  void watch(Watcher* watcher) { watcher_ = watcher; }

 private:
  void tell() const {
    if (watcher_) watcher_->changed();
  }

  Watcher* watcher_ = nullptr;
  Phase phase_ = Phase::Receiving;
  bool first_phase_ = true;
  bool heard_ = false;
  Instant since_ = Clock::now();
};

}  // namespace quovix::http
