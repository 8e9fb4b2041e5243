#pragma once

#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "base/condition.h"

namespace quovix {

/// A queue between threads and coroutines. Copies are handles to the same queue.
/// Sending gives false once it is closed; receiving gives what was sent before, and then nothing.
template <class T>
class Channel {
 public:
  /// Only `send_when_room` and `send_blocking` heed the capacity.
  explicit Channel(size_t capacity = std::numeric_limits<size_t>::max())
      : state_(std::make_shared<State>(capacity)) {}

  /// Never waits.
  bool send(T value) const {
    auto state = state_;
    {
      std::scoped_lock lock(state->mutex);
      if (state->closed) return false;
      state->queue.push_back(std::move(value));
    }
    state->changed.notify_all();
    return true;
  }

  Task<bool> send_when_room(T value) const {
    co_await state_->changed.wait([this] { return state_->has_room(); });
    co_return send(std::move(value));
  }

  bool send_blocking(T value, const std::stop_token& stop = {}) const {
    return state_->changed.wait_blocking([this] { return state_->has_room(); }, stop) &&
           send(std::move(value));
  }

  std::optional<T> try_receive() const {
    std::optional<T> value;
    state_->take(value);
    return value;
  }

  /// Also empty when the deadline passes.
  Task<std::optional<T>> receive(Instant deadline = kNever) const {
    auto state = state_;
    std::optional<T> value;
    co_await state->changed.wait([&] { return state->take(value); }, deadline);
    co_return value;
  }

  std::optional<T> receive_blocking(const std::stop_token& stop = {},
                                    Instant deadline = kNever) const {
    std::optional<T> value;
    state_->changed.wait_blocking([&] { return state_->take(value); }, stop, deadline);
    return value;
  }

  void close() const {
    auto state = state_;
    {
      std::scoped_lock lock(state->mutex);
      state->closed = true;
    }
    state->changed.notify_all();
  }

  bool is_closed() const {
    std::scoped_lock lock(state_->mutex);
    return state_->closed;
  }

 private:
  struct State {
    bool has_room() {
      std::scoped_lock lock(mutex);
      return closed || queue.size() < capacity;
    }

    /// False when the receiver has to wait.
    bool take(std::optional<T>& value) {
      std::unique_lock lock(mutex);
      if (queue.empty()) return closed;
      bool was_full = queue.size() >= capacity;
      value.emplace(std::move(queue.front()));
      queue.pop_front();
      lock.unlock();
      if (was_full) changed.notify_all();
      return true;
    }

    size_t capacity;
    std::mutex mutex;
    std::deque<T> queue;
    bool closed = false;
    Condition changed;
  };

  std::shared_ptr<State> state_;
};

/// The answering end of a single reply. Dropping it unanswered ends the receiver's wait.
template <class T>
class OneshotSender {
 public:
  OneshotSender() = default;
  explicit OneshotSender(Channel<T> channel) : channel_(std::move(channel)) {}
  OneshotSender(OneshotSender&& other) noexcept : channel_(std::exchange(other.channel_, {})) {}
  OneshotSender& operator=(OneshotSender other) noexcept {
    channel_.swap(other.channel_);
    return *this;
  }
  ~OneshotSender() {
    if (channel_) channel_->close();
  }

  /// False when the receiver is gone, or this is not the first call.
  bool send(T value) {
    OneshotSender spent = std::move(*this);
    return spent.channel_ && spent.channel_->send(std::move(value));
  }

  /// Whether nobody waits for the reply (any more).
  bool is_closed() const { return !channel_ || channel_->is_closed(); }

 private:
  std::optional<Channel<T>> channel_;
};

/// The waiting end of a single reply. A reply that is never received is destroyed with it.
template <class T>
class Oneshot {
 public:
  Oneshot() = default;
  Oneshot(const Oneshot&) = delete;
  Oneshot& operator=(const Oneshot&) = delete;
  ~Oneshot() { channel_.close(); }

  /// Call once.
  OneshotSender<T> sender() const { return OneshotSender<T>(channel_); }

  /// Empty when the sender was dropped (`is_closed`) or the wait was given up.
  Task<std::optional<T>> receive(Instant deadline = kNever) { return channel_.receive(deadline); }
  std::optional<T> receive_blocking(const std::stop_token& stop = {}, Instant deadline = kNever) {
    return channel_.receive_blocking(stop, deadline);
  }
  bool is_closed() const { return channel_.is_closed(); }

 private:
  Channel<T> channel_;
};

}  // namespace quovix
