#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <stop_token>

#include "base/task.h"

namespace quovix {

/// Lets coroutines and plain threads wait until something that another thread changes holds.
/// The waits give false when the deadline passed, or a stop was requested, before it did.
class Condition {
 public:
  /// Call after each change, from any thread.
  void notify_all();

  Task<bool> wait(std::function<bool()> holds, Instant deadline = kNever);
  bool wait_blocking(const std::function<bool()>& holds, const std::stop_token& stop = {},
                     Instant deadline = kNever);

 private:
  std::mutex mutex_;
  std::condition_variable_any changed_;
  uint64_t changes_ = 0;
  std::list<std::function<void()>> wakers_;
};

/// Something that happens once. Safe on any thread.
class Event {
 public:
  void set();
  bool is_set() const { return set_; }

  Task<bool> wait(Instant deadline = kNever);
  Task<> happened() { co_await wait(); }
  bool wait_blocking(const std::stop_token& stop = {}, Instant deadline = kNever);

 private:
  std::atomic<bool> set_ = false;
  std::shared_ptr<Condition> condition_ = std::make_shared<Condition>();
};

}  // namespace quovix
