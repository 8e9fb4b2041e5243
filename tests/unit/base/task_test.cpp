/*
 * Runs coroutines through run_task and checks how they meet threads, channels and cancellation.
 * Values cross threads in order, a timeout or cancellation is waited out before the caller goes
 * on, and an exception reaches whoever waits for the work.
 */
#include "base/task.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <thread>

#include "base/channel.h"
#include "base/thread.h"
#include "base/utility.h"
#include "support/run_task.h"

namespace quovix {
namespace {

TEST(Channel, CarriesEverythingInOrderThroughASmallBuffer) {
  // With room for 2 values and 5000 to send, the producer has to wait for the receiver; close()
  // then ends the receiving loop.
  Channel<int> channel(2);
  std::jthread producer([=] {
    for (int i = 0; i < 5000; ++i) channel.send_blocking(i);
    channel.close();
  });
  int expected = 0;
  run_task([&]() -> Task<> {
    while (auto value = co_await channel.receive()) EXPECT_EQ(*value, expected++);
  });
  EXPECT_EQ(expected, 5000);
  EXPECT_FALSE(channel.send(1));
}

TEST(Oneshot, EachEndNoticesThatTheOtherIsGone) {
  Oneshot<int> unanswered;
  // The sender is a temporary, gone at the end of this statement, so the receiver gets nothing
  // instead of blocking forever.
  unanswered.sender();
  EXPECT_EQ(unanswered.receive_blocking(), std::nullopt);

  auto sender = Oneshot<int>().sender();
  EXPECT_FALSE(sender.send(1));
}

TEST(Task, TimeoutStopsAThreadAndWaitsForIt) {
  bool stopped = false;
  run_task([&]() -> Task<> {
    auto result = co_await with_timeout(
        on_thread("test",
                  [&](std::stop_token stop) { return stopped = !sleep_blocking(1h, stop); }),
        1ms);
    // The thread writes a local by reference, so with_timeout may return only once that thread has
    // ended.
    EXPECT_EQ(result, std::nullopt);
    EXPECT_TRUE(stopped);
    EXPECT_EQ(co_await with_timeout(on_pool([] { return 7; }), 1h), 7);
  });
}

TEST(OnThread, TheCallerHearsThatNoThreadCouldBeMade) {
  pthread_attr_t usual;
  pthread_attr_t impossible;
  pthread_getattr_default_np(&usual);
  pthread_attr_init(&impossible);
  // No address space holds a stack of 2^60 bytes, so creating the thread must fail.
  pthread_attr_setstacksize(&impossible, size_t{1} << 60);
  run_task([&]() -> Task<> {
    pthread_setattr_default_np(&impossible);
    ScopeExit restore([&] { pthread_setattr_default_np(&usual); });
    EXPECT_THROW(co_await on_thread("test", [](std::stop_token) {}), std::system_error);
  });
}

TEST(Job, CancellationUnwindsNestedWaits) {
  Event started;
  Event never;
  bool unwound = false;
  auto body = [&]() -> Task<> {
    ScopeExit mark([&] { unwound = true; });
    started.set();
    co_await with_timeout(never.wait(), 1h);
    ADD_FAILURE() << "went on after the cancellation";
  };
  run_task([&]() -> Task<> {
    auto executor = co_await asio::this_coro::executor;
    Job job(executor, body());
    // Without this wait the cancellation could come before the body has set up its ScopeExit.
    co_await started.wait();
    job.cancel();
    co_await job.join();
    EXPECT_TRUE(unwound);

    Job unstarted(executor, sleep_for(1h));
    unstarted.cancel();
    co_await unstarted.join();
  });
}

TEST(Task, AFaultReachesTheLoop) {
  auto faulty = []() -> Task<> {
    co_await race(on_pool([] { throw std::logic_error("fault"); }), sleep_for(1h));
  };
  EXPECT_THROW(run_task(faulty), std::logic_error);
}

}  // namespace
}  // namespace quovix
