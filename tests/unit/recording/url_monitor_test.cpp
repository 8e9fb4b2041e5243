/*
 * Records the start and end of requests in a UrlMonitor and checks what its readers get back.
 * Events are matched by request number and can be moved from memory to an events file in the spill
 * directory, which the readers must not notice. The tests cover which requests belong to the final
 * page, which ones a drain waits for, the move to disk and the network log. Several steps depend
 * on order, as the navigation boundary and the drain each separate earlier requests from later
 * ones.
 */
#include "recording/url_monitor.h"

#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <gtest/gtest.h>

#include "base/json.h"
#include "recording/event_file.h"
#include "recording/network_log.h"
#include "request/render_request.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

namespace quovix {
namespace {

class UrlMonitorTest : public testing::Test {
 protected:
  // Declared before the monitor, which is built with this path; members are initialised in the
  // order of their declaration.
  TempPath temp_ = make_temp_dir();
  UrlMonitor monitor_{{.url = "http://a/", .network_log_path = "log"}, {}, nullptr, temp_.path()};
};

TEST_F(UrlMonitorTest, ArchivesHoldOnlyTheFinalPageOfANavigation) {
  monitor_.record_request_start(
      {.request_id = 1, .url = "early", .request_time = Clock::now() - 1s});
  monitor_.reset_navigation_boundary();
  monitor_.record_request_start({.request_id = 2, .url = "same"});
  monitor_.record_request_start({.request_id = 3, .url = "same"});
  // Requests 2 and 3 share a URL, so the completion can find its start only by the number.
  monitor_.record_request_complete({.request_id = 3, .http_status = 404});
  // Request 1 ends after the boundary but began before it, and the start decides: it is left out
  // of the final page.
  monitor_.record_request_complete({.request_id = 1, .http_status = 200});
  monitor_.record_navigation_success();

  // The argument true asks for the requests of earlier pages as well.
  EXPECT_EQ(monitor_.events_for_output(true).value().size(), 3U);
  const auto kept = monitor_.events_for_output(false).value();
  ASSERT_EQ(kept.size(), 2U);
  EXPECT_FALSE(kept[0].completion);
  EXPECT_EQ(kept[1].completion.value().http_status, 404);
}

TEST_F(UrlMonitorTest, TheDrainWaitsOnlyForWhatWasInFlightAndCanEnd) {
  const BlockReason refused{BlockReason::RobotsDisallowed{}};
  monitor_.record_request_start({.request_id = 1});
  // A refused request gets no completion, so a drain that waited for it would not end.
  monitor_.record_request_start({.request_id = 2, .block_reason = refused});
  monitor_.record_request_start({.request_id = 3});
  // Request 3 gets no completion either; this mark is what takes it out of the wait.
  monitor_.record_endless(3);
  run_task([&] -> Task<> {
    const auto executor = co_await asio::this_coro::executor;
    const Job drain(executor, monitor_.drain_archive_inflight());
    // A few turns of this single thread take the drain to its wait. That it had taken the set it
    // waits for before request 4 started is shown below, as it ends while 4 is still in flight;
    // so it is a drain that has started, and not one yet to run, that has not finished here.
    for (int turn = 0; turn < 3; ++turn) co_await asio::post(executor, asio::use_awaitable);
    EXPECT_FALSE(drain.finished());
    monitor_.record_request_start({.request_id = 4});
    monitor_.record_request_complete({.request_id = 1});
    EXPECT_TRUE(co_await with_timeout(drain.join(), 10s));
  });
}

TEST_F(UrlMonitorTest, EndedRequestsGoToDiskAndComeBackInTheirOrder) {
  const BodyRef cut_short{.path = "a.body", .len = 1, .truncated = true};
  monitor_.record_request_start({.request_id = 1, .url = "a", .headers = {{"Accept", "*/*"}}});
  monitor_.record_request_complete({.request_id = 1, .http_status = 200, .body = cut_short});
  // A blocked request counts as ended from its start, so it can go to disk with request 1.
  monitor_.record_request_start(
      {.request_id = 2, .url = "b", .block_reason = BlockReason{BlockReason::Adblock{"b"}}});
  // Still in flight, so it holds back request 4 as well, although that one has ended. Writing 4
  // first would break the order.
  monitor_.record_request_start({.request_id = 3, .url = "still loading"});
  monitor_.record_request_start({.request_id = 4, .url = "d"});
  monitor_.record_request_complete({.request_id = 4, .http_status = 404});
  const auto all = monitor_.events().value();

  // Only what comes before the request still in flight goes.
  monitor_.set_aside_ended_requests();
  const auto file = monitor_.archiver().spill_dir() / "events";
  // One batch: eight bytes in front, then the start and completion of request 1 and the start of
  // request 2.
  EXPECT_EQ(fs::file_size(file), 8 + encode_events(std::span(all).first(3)).size());
  EXPECT_EQ(encode_events(monitor_.events().value()), encode_events(all));
  // The shortened body belongs to an event that is now on disk, and must still be counted.
  EXPECT_EQ(monitor_.truncated_body_count(), 1U);

  monitor_.record_request_complete({.request_id = 3, .http_status = 201});
  monitor_.set_aside_ended_requests();
  // Nothing is left to move, so this call must write nothing. Even an empty batch would add its
  // eight bytes to the 16 expected for two batches.
  monitor_.set_aside_ended_requests();
  EXPECT_EQ(fs::file_size(file), 16 + encode_events(monitor_.events().value()).size());
  EXPECT_EQ(monitor_.truncated_body_count(), 1U);

  std::vector<std::pair<std::string, uint16_t>> requests;
  // Requests come in the order of their starts, so 3 precedes 4 although it ended later. A request
  // without a completion is noted as 0.
  ASSERT_TRUE(monitor_.for_each_event_for_output(true, [&](const CorrelatedEvent& event) {
    requests.emplace_back(event.start.url, event.completion ? event.completion->http_status : 0);
    return Result<>();
  }));
  EXPECT_EQ(requests, (std::vector<std::pair<std::string, uint16_t>>{
                          {"a", 200}, {"b", 0}, {"still loading", 201}, {"d", 404}}));
  EXPECT_EQ(monitor_.events_for_output(true).value().size(), 4U);

  // What cannot be read back fails every reader, and leaves no network log that lacks it.
  fs::resize_file(file, 12);
  EXPECT_FALSE(monitor_.events());
  EXPECT_FALSE(monitor_.events_for_output(true));
  const auto log = temp_.path() / "log.json";
  EXPECT_FALSE(write_network_log(monitor_, log));
  EXPECT_FALSE(fs::exists(log));
}

TEST_F(UrlMonitorTest, WritesTheNetworkLog) {
  // Timestamps in the log count from the first request, so this instant becomes 0.
  const Instant origin = Clock::now();
  monitor_.record_request_start({.request_id = 1, .url = "a", .request_time = origin});
  // 1900 microseconds are cut down to 1 millisecond, not rounded to 2.
  monitor_.record_request_start({.url = "b",
                                 .request_time = origin + 1900us,
                                 .block_reason = BlockReason{BlockReason::Adblock{"b"}}});
  // The event carries no duration; the 7 milliseconds expected in the log are the distance from
  // the start of request 1. The negative code is written as its name.
  monitor_.record_request_complete(
      {.request_id = 1, .url = "a", .request_time = origin + 7ms, .error_code = -102});

  const auto path = temp_.path() / "log.json";
  ASSERT_TRUE(write_network_log(monitor_, path));
  EXPECT_EQ(parse_json(read_file(path).value()), parse_json(R"({"url": "http://a/", "log": [
      {"type": "start", "timestamp_ms": 0, "url": "a", "outcome": "allowed"},
      {"type": "start", "timestamp_ms": 1, "url": "b", "outcome": "denied:adblock"},
      {"type": "complete", "timestamp_ms": 7, "url": "a", "duration_ms": 7, "http_status": 0,
       "bytes_received": 0, "err_message": "ERR_CONNECTION_REFUSED"}]})"));
}

}  // namespace
}  // namespace quovix
