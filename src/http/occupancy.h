#pragma once

#include <memory>

#include "base/condition.h"

namespace quovix::http {

/// How a connection stands, so that a server with too many connections can choose which to
/// close: one that waits for its next request first, then one whose request has not fully
/// arrived, and never one whose request is being answered.
class Occupancy {
 public:
  enum class Phase { Receiving, Answering, Idle };

  explicit Occupancy(std::shared_ptr<Condition> changed) : changed_(std::move(changed)) {}

  Phase phase() const { return phase_; }
  /// When the phase began.
  Instant since() const { return since_; }

  void enter(Phase phase) {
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
