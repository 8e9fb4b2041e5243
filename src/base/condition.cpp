#include "base/condition.h"

#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "base/utility.h"

namespace quovix {

void Condition::notify_all() {
  std::scoped_lock lock(mutex_);
  ++changes_;
  changed_.notify_all();
  for (const auto& wake : wakers_) wake();
}

Task<bool> Condition::wait(std::function<bool()> holds, Instant deadline) {
  if (holds()) co_return true;

  // A waiter sleeps on a timer, and is woken by cancelling it on the waiter's own thread. That
  // cannot happen between a check and the sleep, so no change is missed.
  auto executor = co_await asio::this_coro::executor;
  auto timer = std::make_shared<asio::steady_timer>(executor, deadline);
  auto waker = [&] {
    std::scoped_lock lock(mutex_);
    return wakers_.emplace(wakers_.end(),
                           [&] { asio::post(executor, [timer] { timer->cancel(); }); });
  }();
  ScopeExit leave([&] {
    std::scoped_lock lock(mutex_);
    wakers_.erase(waker);
  });

  while (!holds()) {
    if (Clock::now() >= deadline) co_return false;
    boost::system::error_code woken;
    co_await timer->async_wait(asio::redirect_error(asio::use_awaitable, woken));
    co_await throw_if_cancelled();
  }
  co_return true;
}

bool Condition::wait_blocking(const std::function<bool()>& holds, const std::stop_token& stop,
                              Instant deadline) {
  std::unique_lock lock(mutex_);
  while (true) {
    // `holds` takes locks of its own, so it runs outside ours.
    uint64_t seen = changes_;
    lock.unlock();
    if (holds()) return true;
    lock.lock();
    if (!changed_.wait_until(lock, stop, deadline, [&] { return changes_ != seen; })) return false;
  }
}

void Event::set() {
  // A waiter that sees the flag may destroy the event at once.
  auto condition = condition_;
  set_ = true;
  condition->notify_all();
}

Task<bool> Event::wait(Instant deadline) {
  return condition_->wait([this] { return is_set(); }, deadline);
}

bool Event::wait_blocking(const std::stop_token& stop, Instant deadline) {
  return condition_->wait_blocking([this] { return is_set(); }, stop, deadline);
}

}  // namespace quovix
