#pragma once

#include <memory>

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

  explicit Occupancy(std::shared_ptr<Condition> changed) : changed_(std::move(changed)) {}

  Phase phase() const { return phase_; }
  /// When the phase began, or a response last went on.
  Instant since() const { return since_; }

  /// Without a change of phase, only a response going on counts as news.
  void enter(Phase phase) {
    if (phase == phase_ && phase != Phase::Sending) return;
    phase_ = phase;
    since_ = Clock::now();
    changed_->notify_all();
  }

  /// Set when the connection is to close to make room for another.
  Event evicted;

 private:
  std::shared_ptr<Condition> changed_;
  Phase phase_ = Phase::Receiving;
  Instant since_ = Clock::now();
};

}  // namespace quovix::http
