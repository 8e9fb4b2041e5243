/*
 * Fills a monitor by hand, writes it as a HAR file and compares the parsed entries with expected
 * JSON. Entries keep the order in which requests were recorded, so tests address them by index.
 * The tests go from body encoding through the fields of one full exchange to the effect of timing
 * entries, which both refine the phases and drop some requests.
 */
#include "archive/har_output.h"

#include "archive/recorded_traffic.h"
#include "base/encoding.h"
#include "base/json.h"

namespace quovix {
namespace {

class Har : public RecordedTraffic {
 protected:
  // Overwrites the output on each call, so one test can write the same monitor under different
  // options.
  Json entries(const HarOptions& options = {}) {
    EXPECT_EQ(write_har(monitor_, output_, options), Result<>());
    return parse_json(read_file(output_).value()).value()["log"]["entries"];
  }
};

TEST_F(Har, LargeBodiesSurviveBeingStreamedInPieces) {
  // The repeated unit is 13 bytes long and holds a quote, a newline, a backslash and characters of
  // two, three and four bytes. Cuts at a power-of-two size therefore fall at shifting places in
  // it, inside characters too.
  std::string text;
  while (text.size() < 1'000'000) text += "\"é\n€\\\U0001F600 ";
  // These two bytes begin a four-byte character that never ends, so the text is not valid UTF-8
  // and the whole body has to be written as base64.
  const std::string binary = text + "\xF0\x9F";
  serve("http://a/text", "text/plain", spill(text));
  serve("http://a/binary", "text/plain", spill(binary));
  auto written = entries();
  // Comparing inside EXPECT_TRUE keeps a failure from printing a megabyte of text.
  EXPECT_TRUE(written[0]["response"]["content"]["text"] == text);
  EXPECT_FALSE(written[0]["response"]["content"].contains("encoding"));
  EXPECT_TRUE(written[1]["response"]["content"]["text"] == base64_encode(binary));
  EXPECT_EQ(written[1]["response"]["content"]["encoding"], "base64");
}

TEST_F(Har, DescribesBothSidesOfARequest) {
  record({.url = R"(http://a/?b=x+y&text=%00&"text":"\u0000")",
          .method = "POST",
          .headers = {{"Cookie", "a=1; junk; b=2"}, {"Content-Type", "Text/Plain; x=y"}},
          .body = spill("up\xFF"),
          .body_size = 3},
         RequestCompleteEvent{.http_status = 302,
                              .bytes_received = 4,
                              .headers = {{"location", "/next"},
                                          {"Set-Cookie",
                                           "c=3; Domain=.a; HttpOnly; Expires=Sun, 06 "
                                           "Nov 1994 08:49:37 GMT"}},
                              .body = spill("down", 2)});
  auto entry = entries()[0];
  EXPECT_EQ(entry["startedDateTime"], "1970-01-01T00:00:01+00:00");
  // The 55 is the two header lines with their line ends: 24 bytes for Cookie and 31 for
  // Content-Type. `junk` has no `=` and is dropped from the cookies, the cookie's domain loses its
  // leading dot, and an invalid byte in the posted text becomes U+FFFD instead of turning it into
  // base64.
  const std::pair<const char*, const char*> expected[] = {
      {"/request/cookies", R"([{"name":"a","value":"1"},{"name":"b","value":"2"}])"},
      {"/request/queryString/0", R"({"name":"b","value":"x y"})"},
      {"/request/postData", "{\"mimeType\":\"Text/Plain\",\"text\":\"up\uFFFD\"}"},
      {"/request/headersSize", "55"},
      {"/response/statusText", R"("Found")"},
      {"/response/redirectURL", R"("/next")"},
      {"/response/cookies", R"([{"name":"c","value":"3","domain":"a",)"
                            R"("expires":"1994-11-06T08:49:37+00:00","httpOnly":true}])"},
      {"/response/content",
       R"({"size":4,"mimeType":"","text":"do","comment":"Body truncated due to size limit"})"},
  };
  // Comparing the dumped text makes the order of members and the form of numbers part of the
  // expectation.
  for (auto [path, json] : expected) EXPECT_EQ(dump_json(entry[Json::json_pointer(path)]), json);
}

TEST_F(Har, TimingEntriesRefineRequestsAndRevealTheIdleOnes) {
  record({.url = "http://a/"}, std::nullopt);
  record({.url = "http://a/abandoned"}, RequestCompleteEvent{.error_code = -3});
  record({.url = "http://a/ad", .block_reason = BlockReason{BlockReason::Adblock{}}}, std::nullopt);
  record({.url = "http://a/probe"}, RequestCompleteEvent{.error_code = -400});
  record({.url = "http://a/timed"}, RequestCompleteEvent{.http_status = 200});
  record({.url = "http://a/on-its-way", .method = "POST"}, std::nullopt);
  record({.url = "http://a/plain"}, RequestCompleteEvent{.http_status = 200});
  record({.url = "http://b/withheld"}, RequestCompleteEvent{.http_status = 200});
  // Eight requests are recorded and seven come out; with the timing entries below it is six.
  EXPECT_EQ(entries().size(), 7U);

  // In the first row, 1 to 3 is blocked, 3 to 5 dns, 5 to 12 connect, 12 to 17 wait and 17 to 23
  // receive: 2 + 2 + 7 + 5 + 6 = 22. The handshake from 8 to 12 is reported as `ssl` but not added
  // again.
  auto written = entries({.timing = {{"http://a/timed", "h2", 1, 2, 3, 5, 5, 12, 8, 12, 17, 23},
                                     {"http://a/plain", "http/1.1", 1, 2, 0, 0, 2, 4, 0, 4, 7, 8},
                                     {"http://b/withheld", "", 1, 3, 0, 0, 0, 0, 0, 0, 0, 9}}});
  ASSERT_EQ(written.size(), 6U);
  EXPECT_EQ(written[1]["response"]["statusText"], "Blocked");
  // The time of an entry is the sum of its phases, the handshake counted within the connection.
  EXPECT_EQ(dump_json(written[1]["time"]), "0.0");
  EXPECT_EQ(dump_json(written[2]["time"]), "22.0");
  EXPECT_EQ(dump_json(written[4]["time"]), "7.0");
  // Without dns times, blocked runs from 1 to the start of the connection at 2. A handshake start
  // of 0 means there was none, given as -1 and left out of the sum: 1 + 2 + 3 + 1 = 7.
  EXPECT_EQ(dump_json(written[4]["timings"]), R"({"blocked":1.0,"dns":0.0,"connect":2.0,)"
                                              R"("send":0.0,"wait":3.0,"receive":1.0,"ssl":-1.0})");
  // Another origin that keeps its phases to itself still takes its time.
  EXPECT_EQ(dump_json(written[5]["time"]), "8.0");
  // With zeros between 3 and 9, blocked is 1 to 3 and the remainder goes to wait: 2 + 6 = 8.
  EXPECT_EQ(dump_json(written[5]["timings"]), R"({"blocked":2.0,"dns":0.0,"connect":0.0,)"
                                              R"("send":0.0,"wait":6.0,"receive":0.0,"ssl":-1.0})");
  EXPECT_EQ(dump_json(written[1]["response"]),
            R"({"status":0,"statusText":"Blocked",)"
            R"("httpVersion":"HTTP/1.1","cookies":[],)"
            R"("headers":[],"content":{"size":0,"mimeType":""},)"
            R"("redirectURL":"","headersSize":-1,"bodySize":-1,)"
            R"("comment":"Request was blocked or never completed"})");
  EXPECT_EQ(written[2]["response"]["httpVersion"], "HTTP/2");
  EXPECT_EQ(written[2]["response"]["redirectURL"], "");
  EXPECT_EQ(written[3]["request"]["url"], "http://a/on-its-way");
  EXPECT_EQ(dump_json(written[2]["timings"]), R"({"blocked":2.0,"dns":2.0,"connect":7.0,)"
                                              R"("send":0.0,"wait":5.0,"receive":6.0,"ssl":4.0})");
}

}  // namespace
}  // namespace quovix
