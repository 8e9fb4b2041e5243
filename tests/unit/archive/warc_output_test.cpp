/*
 * Writes hand-recorded traffic as an uncompressed WARC file, splits it back into records and
 * checks their types, the links between them, truncation and which page owns what. The fixture's
 * reader verifies the length and digest of each block on the way. Ids are compared with one
 * another or turned into positions in the file, not matched against fixed strings. The last two
 * tests check resource types and index keys without a file.
 */
#include "archive/warc_output.h"

#include <gmock/gmock.h>

#include "archive/har_output.h"
#include "archive/recorded_traffic.h"
#include "base/json.h"
#include "base/text.h"

namespace quovix {
namespace {

using testing::ElementsAre;

struct Record {
  // If a header name repeats, the first value stays, since emplace does not overwrite.
  std::map<std::string, std::string> fields;
  std::string block;
};

class Warc : public RecordedTraffic {
 protected:
  std::vector<Record> records(std::span<const PageCapture> pages = {}) {
    EXPECT_TRUE(write_warc(monitor_, output_, {.pages = pages, .gzip = false}));
    const auto file = read_file(output_).value();
    std::vector<Record> found;
    for (std::string_view rest = file; !rest.empty();) {
      // A record's header ends at the first empty line. The block is then cut by Content-Length
      // and not by searching, because an HTTP message inside it has an empty line of its own.
      const auto [header, tail] = split_once(rest, "\r\n\r\n").value();
      auto& record = found.emplace_back();
      // The version line that opens a record has no ": " and is skipped.
      for (auto line : split_lines(header)) {
        if (auto field = split_once(line, ": ")) record.fields.emplace(*field);
      }
      record.block = tail.substr(0, std::stoul(record.fields["Content-Length"]));
      EXPECT_EQ(record.fields["WARC-Block-Digest"], warc_sha256(record.block));
      // Each record must be followed by exactly this separator; value() fails the test otherwise.
      rest = strip_prefix(tail.substr(record.block.size()), "\r\n\r\n").value();
    }
    return found;
  }

  // Takes a copy because operator[] inserts a missing field. An absent field therefore reads as
  // "".
  static std::vector<std::string> column(std::vector<Record> records, const std::string& field) {
    std::vector<std::string> values;
    for (auto& record : records) values.push_back(record.fields[field]);
    return values;
  }
};

TEST_F(Warc, OnlyWholeBodiesThatAreNoPageAreShared) {
  const PageCapture pages[] = {{.url = "http://a/"}};
  // All four stored bodies read "same". The first belongs to a page and the second is cut to four
  // bytes, so neither can be referred to. The third is written in full, and the fourth becomes a
  // revisit of it although its content type differs.
  serve("http://a/", "text/html", spill("same"));
  serve("http://a/cut", "text/plain", spill("same, and more", 4));
  serve("http://a/first", "text/plain", spill("same"));
  serve("http://a/second", "text/html", spill("same"));
  auto written = records(pages);
  EXPECT_THAT(column(written, "WARC-Type"),
              ElementsAre("warcinfo", "response", "request", "response", "request", "response",
                          "request", "revisit", "request", "resource"));
  EXPECT_EQ(written[1].fields["WARC-Resource-Type"], "document");
  EXPECT_EQ(written[3].fields["WARC-Truncated"], "length");
  EXPECT_EQ(written[7].fields["WARC-Refers-To"], written[5].fields["WARC-Record-ID"]);
  // The revisit keeps its own status line and headers and leaves out the body.
  EXPECT_EQ(written[7].block, "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n");
  EXPECT_EQ(written[8].fields["WARC-Concurrent-To"], written[7].fields["WARC-Record-ID"]);
}

TEST_F(Warc, RequestsWithoutAUsableResponseStandAlone) {
  // The blocked request leaves no record at all. The open one has no response yet, and the third
  // loses its response with the file that held the body, so each leaves just a request.
  record({.url = "http://a/ad", .block_reason = BlockReason{BlockReason::Adblock{}}}, std::nullopt);
  record({.url = "http://a/open?", .method = "POST", .body = spill("upload", 2)}, std::nullopt);
  const auto lost = spill("lost");
  fs::remove(lost.path);
  serve("http://a/lost", "text/plain", lost);
  auto written = records();
  EXPECT_THAT(column(written, "WARC-Type"), ElementsAre("warcinfo", "request", "request"));
  EXPECT_THAT(column(written, "WARC-Concurrent-To"), testing::Each(""));
  EXPECT_EQ(written[1].block, "POST /open? HTTP/1.1\r\n\r\nup");
  EXPECT_EQ(written[1].fields["WARC-Truncated"], "length");
}

TEST_F(Warc, EachPageOfACrawlOwnsTheTrafficOfItsWindow) {
  // The requests start at 1, 2 and 3 seconds, and the pages begin at 2 and 3.
  serve("http://a/robots.txt", "text/plain", spill("0"));
  serve("http://a/", "text/html", spill("1"));
  serve("http://a/next", "text/html", spill("2"));
  const PageCapture pages[] = {
      {.url = "http://a/", .page_title = "T\r\nforged: x", .since = from_unix_seconds(2)},
      {.url = "http://a/next",
       .text_content = spill("text"),
       .since = from_unix_seconds(3),
       .depth = 1},
  };
  auto written = records(pages);
  ASSERT_EQ(written.size(), 10U);
  // The line break in the title has become one space, so it cannot begin a field of its own.
  EXPECT_THAT(written[0].block, testing::HasSubstr("title: T forged: x\r\n"));
  auto first = parse_json(written[7].block).value();
  auto second = parse_json(written[9].block).value();
  // robots.txt came before the first page began, so it is missing from that page's `urls`, yet its
  // record still carries the first page's id.
  EXPECT_EQ(first["urls"].size(), 1U);
  EXPECT_EQ(written[1].fields["WARC-Page-ID"], first["pageid"].get<std::string>());
  EXPECT_EQ(written[5].fields["WARC-Page-ID"], second["pageid"].get<std::string>());
  second.erase("pageid");
  EXPECT_EQ(second, parse_json(R"({"url": "http://a/next", "ts": "1970-01-01T00:00:03.000000Z",
      "tsStatus": 200, "seed": false, "depth": 1,
      "urls": {"http://a/next": {"status": 200, "mime": "text/html", "type": "document"}},
      "textUrn": "urn:text:http://a/next"})")
                        .value());
}

/// Each record as it reads, with the ids it refers to given as positions in the file.
std::vector<std::string> shapes(const std::vector<Record>& records) {
  // Works in two passes, because a record can name a page whose own record comes later in the
  // file. The first pass collects the ids and removes `pageid` from the blocks, so that two
  // separately written files can be compared.
  std::map<std::string, size_t> positions;
  std::vector<std::string> page_ids;
  std::vector<std::string> shapes;
  for (const auto& record : records) {
    // size() is read before the insertion, so positions count from 0.
    positions.emplace(record.fields.at("WARC-Record-ID"), positions.size());
    auto block = record.block;
    if (auto info = parse_json(block); info && info->contains("pageid")) {
      page_ids.push_back((*info)["pageid"].get<std::string>());
      info->erase("pageid");
      block = dump_json(*info);
    }
    shapes.push_back(block);
  }
  for (size_t i = 0; i < records.size(); ++i) {
    for (const auto* name : {"WARC-Type", "WARC-Target-URI", "WARC-Refers-To", "WARC-Page-ID"}) {
      const auto field = records[i].fields.find(name);
      if (field == records[i].fields.end()) continue;
      // A value that is a known page or record id is replaced by its position; types and URLs
      // match neither and stay as they are.
      const auto page = std::ranges::find(page_ids, field->second);
      const auto position = positions.find(field->second);
      shapes[i] +=
          fmt::format("\n{}: {}", name,
                      page != page_ids.end() ? fmt::format("page {}", page - page_ids.begin())
                      : position != positions.end() ? fmt::format("record {}", position->second)
                                                    : field->second);
    }
  }
  return shapes;
}

TEST_F(Warc, RequestsSetAsideAreArchivedAsThoughTheyHadStayed) {
  const PageCapture pages[] = {{.url = "http://a/", .since = from_unix_seconds(1)},
                               {.url = "http://a/next", .since = from_unix_seconds(3)}};
  serve("http://a/", "text/html", spill("1"));
  serve("http://a/shared", "text/plain", spill("same"));
  const auto kept = shapes(records(pages));
  // Called between the two pages, so the next archive joins two requests that were set aside with
  // three recorded later. The second call repeats this once more traffic has ended, and the result
  // must not change.
  monitor_.set_aside_ended_requests();
  serve("http://a/next", "text/html", spill("2"));
  record({.url = "http://a/open"}, std::nullopt);
  serve("http://a/again", "text/plain", spill("same"));
  const auto stayed = shapes(records(pages));
  monitor_.set_aside_ended_requests();
  EXPECT_EQ(shapes(records(pages)), stayed);
  // The first page's records are as they were before the second page began.
  ASSERT_EQ(stayed.size(), 12U);
  EXPECT_EQ(std::vector(stayed.begin(), stayed.begin() + 5),
            std::vector(kept.begin(), kept.begin() + 5));
  // The twelve records are the warcinfo, two for each of the four served requests, one for the
  // open request and one for each page. The later traffic moves the first page's record from index
  // 5 to 10 with its text unchanged.
  EXPECT_EQ(stayed[10], kept[5]);
  EXPECT_THAT(stayed[8], testing::EndsWith("WARC-Refers-To: record 3\nWARC-Page-ID: page 1"));

  // An archive that cannot read what was set aside is not written without it.
  fs::resize_file(monitor_.archiver().spill_dir() / "events", 12);
  EXPECT_FALSE(write_warc(monitor_, output_, {.pages = pages, .gzip = false}));
  EXPECT_FALSE(write_har(monitor_, output_, {}));
}

TEST(WarcPages, TypesResourcesByTheFirstRuleThatFits) {
  // Case and parameters of the MIME type do not count, and an unmatched type is `other`.
  for (auto [mime, type] : {std::pair("Text/HTML; charset=UTF-8", "document"),
                            {"image/svg+xml", "image"},
                            {"application/ld+json", "fetch"},
                            {"application/octet-stream", "other"}}) {
    EXPECT_EQ(resource_type_of(mime), type) << mime;
  }
}

TEST(Cdxj, KeysAreCanonical) {
  const std::pair<const char*, const char*> cases[] = {
      {"HTTPS://WWW3.Example.com:443/A?B=2&&a=1#f", "com,example)/a?a=1&b=2"},
      {"http://www-a.example.com:8080/?&", "com,example,www-a:8080)/"},
      {"http://www./", ",www)/"},
      {"http://127.0.0.1/", "127.0.0.1)/"},
      {"http://[::1]:81/", "[::1]:81)/"},
      {"urn:view:file:///My Page.html", "urn:view:file:///My%20Page.html"},
  };
  for (auto [url, key] : cases) EXPECT_EQ(surt_key(url), key);
}

}  // namespace
}  // namespace quovix
