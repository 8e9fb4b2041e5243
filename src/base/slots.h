#pragma once

#include <list>
#include <memory>

#include "base/condition.h"

namespace quovix {

/// Lets a bounded number of coroutines do something at once, first come first served.
/// For one thread, and it outlives its slots.
class Slots {
 public:
  struct Release {
    void operator()(Slots* slots) const;
  };
  /// Gives the slot back when destroyed.
  using Slot = std::unique_ptr<Slots, Release>;

  explicit Slots(size_t limit) : limit_(limit) {}

  /// Null when the deadline passes, or `close` is called, before it is the caller's turn.
  Task<Slot> acquire(Instant deadline = kNever);
  void close();

  size_t limit() const { return limit_; }
  size_t taken() const { return taken_; }
  size_t waiting() const { return waiting_.size(); }

 private:
  const size_t limit_;
  size_t taken_ = 0;
  bool closed_ = false;
  std::list<Condition> waiting_;
};

}  // namespace quovix
