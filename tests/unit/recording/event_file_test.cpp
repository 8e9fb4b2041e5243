/*
 * Checks that recorded request events survive being written to disk and read back, and that
 * damaged data is refused. The encoding is tested by itself first, on a set of events that
 * varied_events builds for all the tests. EventFile then appends encoded batches and hands them to
 * a callback one at a time, up to a size the caller gives. That size lets a reader stop at an
 * earlier state of the file while more is appended.
 */
#include "recording/event_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace quovix {
namespace {

/// Every field away from its default, and each kind of refusal.
std::vector<UrlEvent> varied_events() {
  // Request times and calendar dates are read from different clocks, so neither can stand in for
  // the other after decoding.
  const auto time = Clock::now();
  const auto date = SystemClock::now();
  const BodyRef body{.path = "/spill/a.body", .digest = "sha256:ab", .len = 7, .truncated = true};
  // The cookie value has a null byte inside and needs its explicit length of 3, or the string
  // would end after the a. The last event lies a second before the first, so decoding may not rely
  // on times that rise.
  std::vector<UrlEvent> events = {
      RequestStartEvent{.request_id = 7,
                        .url = "http://a/é?q",
                        .request_time = time,
                        .started_date_time = date,
                        .method = "POST",
                        .headers = {{"Accept", "*/*"}, {"X-Empty", ""}},
                        .body = body,
                        .body_size = 9},
      RequestCompleteEvent{.request_id = 7,
                           .url = "http://a/é?q",
                           .request_time = time + 3ms,
                           .duration = 3ms,
                           .http_status = 206,
                           .status_text = "Partial",
                           .content_type = "text/html",
                           .bytes_received = 11,
                           .error_code = -324,
                           .headers = {{"Set-Cookie", std::string("a\0b", 3)}},
                           .body = body,
                           .body_incomplete = true},
      RequestStartEvent{.url = "http://b/", .request_time = time - 1s},
  };
  const BlockReason reasons[] = {
      {BlockReason::IpBlocked{IpAddress::parse("fe80::1").value()}},
      {BlockReason::FilePathTraversal{"/sandbox", "/etc/passwd"}},
      {BlockReason::RobotsDisallowed{}},
      {BlockReason::CrossBoundaryNavigation{{"http://a/*", "http://b/*"}, "http://c/"}},
      {BlockReason::Adblock{"http://ads/"}},
  };
  for (const auto& reason : reasons) {
    events.push_back(RequestStartEvent{.request_id = 8, .url = "x", .block_reason = reason});
  }
  return events;
}

TEST(EventFileTest, EventsComeBackAsTheyWere) {
  const auto events = varied_events();
  // Field by field, so that one the encoding leaves out is missed here and not in an archive.
  EXPECT_EQ(decode_events(encode_events(events)).value(), events);
  // No events is a valid input and must decode to an empty list, not to an error.
  EXPECT_EQ(decode_events(encode_events({})).value(), std::vector<UrlEvent>());
}

TEST(EventFileTest, DamagedBytesAreRefused) {
  const auto bytes = encode_events(varied_events());
  // The cuts fall inside the first bytes, after eight of them, in the middle and just before the
  // end, so a missing last byte is noticed too.
  for (size_t cut : {size_t{1}, size_t{8}, bytes.size() / 2, bytes.size() - 1}) {
    EXPECT_FALSE(decode_events(std::string_view(bytes).substr(0, cut))) << cut;
  }
  auto huge_count = encode_events(std::vector<UrlEvent>{RequestStartEvent{}});
  // Puts the largest 64-bit value in the eight bytes that start 24 before the end, so that a count
  // read there claims far more than the 16 bytes left. The place is counted from the end, so a
  // change to the last encoded fields moves it.
  huge_count.replace(huge_count.size() - 3 * 8, 8, std::string(8, '\xff'));
  EXPECT_FALSE(decode_events(huge_count));
}

TEST(EventFileTest, BatchesAreReadInTheirOrderAndUpToTheGivenSize) {
  const auto temp = make_temp_dir();
  // The spill directory does not exist yet, and the test does not create it before the first
  // append.
  EventFile file(temp.path() / "spill" / "events");
  const auto events = varied_events();
  ASSERT_TRUE(file.append(std::span(events).first(2)));
  // The end of the first batch, used below as a limit that leaves the second unread.
  const auto first_size = file.size();
  ASSERT_TRUE(file.append(std::span(events).subspan(2)));

  std::vector<size_t> sizes;
  const auto count = [&](std::vector<UrlEvent> batch) {
    sizes.push_back(batch.size());
    return Result<>();
  };
  ASSERT_TRUE(file.for_each_batch(file.size(), count));
  // Batches keep the bounds they were appended with: eight events come back as 2 and 6.
  EXPECT_EQ(sizes, (std::vector<size_t>{2, events.size() - 2}));
  sizes.clear();
  ASSERT_TRUE(file.for_each_batch(first_size, count));
  EXPECT_EQ(sizes, (std::vector<size_t>{2}));

  // An error from the callback ends the reading and is returned unchanged.
  const auto stop = [](std::vector<UrlEvent>) -> Result<> { return fail("enough"); };
  EXPECT_EQ(file.for_each_batch(file.size(), stop).error(), "enough");
}

TEST(EventFileTest, AFileThatCannotBeCutBackTakesNoMoreBatches) {
  // Every write to this device fails, and it cannot be truncated, so a failed batch stays.
  EventFile file("/dev/full");
  const auto events = varied_events();
  const auto failed = file.append(events);
  ASSERT_FALSE(failed);
  EXPECT_THAT(failed.error(), testing::HasSubstr("nor cut off what was written"));
  // The second append gets a different message: the file remembers that leftovers of a failed
  // batch may stand at its end, where a new batch could not be read back.
  const auto refused = file.append(events);
  ASSERT_FALSE(refused);
  EXPECT_THAT(refused.error(), testing::HasSubstr("could not be cut off"));
  // The size counts completed batches, so the failures leave it at zero.
  EXPECT_EQ(file.size(), 0U);
}

}  // namespace
}  // namespace quovix
