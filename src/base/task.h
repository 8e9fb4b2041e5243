#pragma once

// Asio's header uses std::exchange without including <utility>.
// clang-format off
#include <utility>
#include <boost/asio/awaitable.hpp>
// clang-format on

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <type_traits>

#include "base/time.h"

/// Coroutines. Each runs on one thread's `io_context`, and starts when it is awaited: arguments
/// taken by reference, and a lambda's captures, must live until it ends.
///
/// Cancelling a coroutine unwinds it from the `co_await` that it is at, or from its next one.
/// That is the one exception that travels; clean up in destructors.
namespace quovix {

namespace asio = boost::asio;

template <class T = void>
using Task = asio::awaitable<T>;
using Executor = asio::any_io_executor;

/// Does nothing but give a cancellation the chance to take effect.
Task<> throw_if_cancelled();

Task<> sleep_until(Instant deadline);
Task<> sleep_for(Duration duration);

/// Runs both until one ends, then cancels the other and waits for it. True when `first` won.
Task<bool> race(Task<> first, Task<> second);
/// Runs both to their ends.
Task<> both(Task<> first, Task<> second);

/// Starts a coroutine that nobody waits for. A fault in it leaves through `io_context::run`.
void spawn(const Executor& executor, Task<> task);

/// A coroutine that runs beside its owner, on the same thread, and is cancelled with the object.
/// It starts and unwinds on later turns of the loop, so what it uses must be shared or
/// longer-lived.
class Job {
 public:
  Job() = default;
  Job(const Executor& executor, Task<> task);
  Job(Job&&) noexcept = default;
  Job& operator=(Job other) noexcept;
  ~Job() { cancel(); }

  void cancel();
  bool finished() const;
  Task<> join() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

namespace detail {

Task<> run_on_pool(std::function<void()> work);
Task<> run_on_thread(std::string name, std::function<void(std::stop_token)> work);

template <class T>
Task<> store(Task<T> task, std::optional<T>& result) {
  result.emplace(co_await std::move(task));
}

}  // namespace detail

/// The result of whichever ends first; the other is cancelled and waited for.
template <class T>
Task<T> first_of(Task<T> first, Task<T> second) {
  std::optional<T> results[2];
  bool first_won = co_await race(detail::store(std::move(first), results[0]),
                                 detail::store(std::move(second), results[1]));
  co_return std::move(*results[first_won ? 0 : 1]);
}

template <class A, class B>
Task<std::pair<A, B>> both(Task<A> first, Task<B> second) {
  std::optional<A> a;
  std::optional<B> b;
  co_await both(detail::store(std::move(first), a), detail::store(std::move(second), b));
  co_return std::pair(std::move(*a), std::move(*b));
}

/// Empty, or false, when the time ran out and the task was cancelled.
template <class T>
Task<std::optional<T>> with_timeout(Task<T> task, Duration timeout) {
  std::optional<T> result;
  co_await race(detail::store(std::move(task), result), sleep_for(timeout));
  co_return result;
}
Task<bool> with_timeout(Task<> task, Duration timeout);

/// Runs computing or disk work on the shared pool. The work is always waited for, even by a
/// cancelled caller, so it may capture by reference.
template <class F, class T = std::invoke_result_t<F&>>
Task<T> on_pool(F work) {
  if constexpr (std::is_void_v<T>) {
    co_await detail::run_on_pool(std::ref(work));
  } else {
    std::optional<T> result;
    co_await detail::run_on_pool([&] { result.emplace(work()); });
    co_return std::move(*result);
  }
}

/// Runs work that blocks on others (the network, a model, a pipe) on a thread of its own.
/// Cancelling the caller requests a stop and waits for the work, so it may capture by reference;
/// its result is then dropped. Throws `std::system_error` when the system grants no thread.
template <class F, class T = std::invoke_result_t<F&, std::stop_token>>
Task<T> on_thread(std::string name, F work) {
  if constexpr (std::is_void_v<T>) {
    co_await detail::run_on_thread(std::move(name), std::ref(work));
  } else {
    std::optional<T> result;
    co_await detail::run_on_thread(std::move(name),
                                   [&](std::stop_token stop) { result.emplace(work(stop)); });
    co_return std::move(*result);
  }
}

}  // namespace quovix
