/*
 * Coroutine building blocks over Asio: timers, running two tasks side by side, detached
 * coroutines, and work handed to other threads. Races, timeouts and `both` go through `run_pair`
 * and differ in the rule for cancelling the slower task. Pool and thread work goes through
 * `run_elsewhere`, which comes back to the caller's executor before the coroutine goes on.
 * Cancellation travels as an `operation_aborted` exception, which is swallowed where a detached
 * coroutine ends; other exceptions are rethrown there.
 */
#include "base/task.h"

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <exception>
#include <thread>

#include "base/channel.h"
#include "base/condition.h"
#include "base/thread.h"

namespace quovix {
namespace {

asio::thread_pool& pool() {
  // `hardware_concurrency` may give 0 when the count is unknown, hence the floor of four.
  static asio::thread_pool threads(std::max(4U, std::thread::hardware_concurrency()));
  return threads;
}

// What an `exception_ptr` holds is learned by throwing it again. `error` must not be null, which
// `rethrow_fault` checks first.
bool is_cancellation(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const boost::system::system_error& failure) {
    return failure.code() == asio::error::operation_aborted;
  } catch (...) {
    return false;
  }
}

void rethrow_fault(const std::exception_ptr& error) {
  if (error && !is_cancellation(error)) std::rethrow_exception(error);
}

Task<> start_later(Task<> task) {
  // The post puts the body on a later turn of the loop, so it never starts inside the call to
  // `spawn` or to `Job`'s constructor.
  co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
  co_await std::move(task);
}

/// Runs both to their ends; `rule` says when the slower is cancelled. Gives the index of the
/// faster.
template <class Rule>
Task<size_t> run_pair(Task<> first, Task<> second, Rule rule) {
  auto executor = co_await asio::this_coro::executor;
  auto [order, first_error, second_error] =
      co_await asio::experimental::make_parallel_group(
          asio::co_spawn(executor, std::move(first), asio::deferred),
          asio::co_spawn(executor, std::move(second), asio::deferred))
          .async_wait(rule, asio::use_awaitable);
  // Real faults go first, so that a cancellation does not hide them. A cancelled slower task is
  // the normal end of a race and is dropped; the faster one's cancellation is passed on.
  rethrow_fault(first_error);
  rethrow_fault(second_error);
  if (auto error = order[0] == 0 ? first_error : second_error) std::rethrow_exception(error);
  // Both tasks may have ended well although the caller was cancelled; it then unwinds here and
  // gets no result.
  co_await throw_if_cancelled();
  co_return order[0];
}

/// Suspends until the function that `start` is given has been called on another thread, where it
/// runs `work`. Cancellation does not end the wait; it only calls `on_cancel`.
template <class Start>
Task<> run_elsewhere(std::function<void()> work, Start start, std::function<void()> on_cancel) {
  // Written by the other thread and read after the resume. It and `work` stay in this suspended
  // frame, so the lambda below may hold them by reference.
  std::exception_ptr error;
  co_await asio::async_initiate<const asio::use_awaitable_t<>, void()>(
      [&](auto resume) {
        auto slot = asio::get_associated_cancellation_slot(resume);
        if (on_cancel && slot.is_connected())
          slot.assign([on_cancel](asio::cancellation_type) { on_cancel(); });
        // Tracked work keeps the `io_context` from running dry and returning while the other
        // thread is busy.
        auto executor = asio::prefer(asio::get_associated_executor(resume),
                                     asio::execution::outstanding_work.tracked);
        start([&, executor, resume = std::move(resume)]() mutable {
          try {
            work();
          } catch (...) {
            error = std::current_exception();
          }
          // The executor is given up on its own thread: its context may end right after.
          Executor target = asio::get_associated_executor(resume);
          asio::post(target, [kept = std::move(executor), resume = std::move(resume)]() mutable {
            resume();
          });
        });
      },
      asio::use_awaitable);
  if (error) std::rethrow_exception(error);
}

}  // namespace

Task<> throw_if_cancelled() { co_return; }

Task<> sleep_until(Instant deadline) {
  asio::steady_timer timer(co_await asio::this_coro::executor, deadline);
  co_await timer.async_wait(asio::use_awaitable);
}

Task<> sleep_for(Duration duration) { co_await sleep_until(deadline_after(duration)); }

Task<bool> race(Task<> first, Task<> second) {
  co_return co_await run_pair(std::move(first), std::move(second),
                              asio::experimental::wait_for_one()) == 0;
}

Task<> both(Task<> first, Task<> second) {
  co_await run_pair(std::move(first), std::move(second), asio::experimental::wait_for_one_error());
}

Task<bool> with_timeout(Task<> task, Duration timeout) {
  return race(std::move(task), sleep_for(timeout));
}

void spawn(const Executor& executor, Task<> task) {
  asio::co_spawn(executor, start_later(std::move(task)), rethrow_fault);
}

struct Job::State {
  asio::cancellation_signal cancellation;
  Event finished;
};

Job::Job(const Executor& executor, Task<> task) : state_(std::make_shared<State>()) {
  asio::co_spawn(executor, start_later(std::move(task)),
                 asio::bind_cancellation_slot(state_->cancellation.slot(),
                                              [state = state_](std::exception_ptr error) {
                                                // Set before the rethrow, so that `join` wakes after
                                                // a fault too. The captured `state` keeps the signal
                                                // alive until the coroutine ends, even when the
                                                // `Job` is gone.
                                                state->finished.set();
                                                rethrow_fault(error);
                                              }));
}

Job& Job::operator=(Job other) noexcept {
  // The old state leaves in `other`, whose destructor cancels the coroutine that this object
  // owned.
  state_.swap(other.state_);
  return *this;
}

void Job::cancel() {
  if (!finished()) state_->cancellation.emit(asio::cancellation_type::terminal);
}

bool Job::finished() const { return !state_ || state_->finished.is_set(); }

Task<> Job::join() const {
  // The copy keeps the event alive if the `Job` is destroyed or reassigned during the wait. Faults
  // are not reported here.
  if (auto state = state_) co_await state->finished.wait();
}

Task<> detail::run_on_pool(std::function<void()> work) {
  return run_elsewhere(
      std::move(work), [](auto run) { asio::post(pool(), std::move(run)); }, nullptr);
}

Task<> detail::run_on_thread(std::string name, std::function<void(std::stop_token)> work) {
  std::stop_source stop;
  // The thread is made first: once the coroutine is suspended, a failure to make it would be thrown
  // at the event loop and not at the caller.
  Oneshot<std::move_only_function<void()>> job;
  // Declared after `job` and `stop`, so that its destructor joins the thread before they go.
  std::jthread thread([&](const std::stop_token& not_needed) {
    if (auto run = job.receive_blocking(not_needed)) (*run)();
  });
  co_await run_elsewhere(
      [&] {
        set_thread_name(name);
        work(stop.get_token());
      },
      [&](auto run) { job.sender().send(std::move(run)); },
      [stop]() mutable { stop.request_stop(); });
  co_await throw_if_cancelled();
}

}  // namespace quovix
