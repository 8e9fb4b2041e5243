#include "archive/warc_traffic.h"

#include <algorithm>

#include "base/log.h"
#include "base/text.h"
#include "web/url.h"

namespace quovix {
namespace {

constexpr auto kRevisitProfile = "http://netpreserve.org/warc/1.1/revisit/identical-payload-digest";

// Bodies are stored decoded and in one piece, which these would contradict.
constexpr std::string_view kFramingHeaders[] = {"transfer-encoding", "content-encoding",
                                                "content-length"};

std::string response_head(const RequestCompleteEvent& completion, bool with_body) {
  auto head = fmt::format("HTTP/1.1 {} {}\r\n", completion.http_status, status_phrase(completion));
  for (const auto& [name, value] : completion.headers) {
    if (!is_one_of(ascii_lower(name), kFramingHeaders))
      head += fmt::format("{}: {}\r\n", name, value);
  }
  if (with_body) head += fmt::format("Content-Length: {}\r\n", completion.body->len);
  return head + "\r\n";
}

std::string request_head(const RequestStartEvent& start) {
  const auto url = Url::parse(start.url);
  std::string target = url && !url->path.empty() ? url->path : "/";
  if (url && url->query) target += '?' + *url->query;
  auto head = fmt::format("{} {} HTTP/1.1\r\n", start.method, target);
  for (const auto& [name, value] : start.headers) head += fmt::format("{}: {}\r\n", name, value);
  return head + "\r\n";
}

HttpHeaders leading_fields(const RequestStartEvent& start, std::string_view message_type) {
  return {{"WARC-Target-URI", start.url},
          {"WARC-Date", system_time_to_warc_date(start.started_date_time)},
          {"Content-Type", fmt::format("application/http;msgtype={}", message_type)}};
}

bool is_html_page(const CorrelatedEvent& event) {
  if (!event.completion || event.completion->http_status / 100 != 2) return false;
  const auto type = find_header(event.completion->headers, "content-type");
  return type && ascii_lower(*type).contains("text/html");
}

}  // namespace

Result<> TrafficWriter::write(const CorrelatedEvent& event) {
  const auto owner = std::ranges::find_if(pages_, [&](auto& page) { return page.owns(event); });
  const bool is_owned = owner != pages_.end();
  page_ = is_owned ? &*owner : pages_.data();
  const bool is_document = is_owned && is_html_page(event) && with_document_.insert(page_).second;

  std::string response_id;
  if (event.completion) {
    QUOVIX_TRY_ASSIGN(response_id, write_response(event.start, *event.completion, is_document));
  }
  return write_request(event.start, response_id);
}

void TrafficWriter::log_omissions() const {
  if (missing_ + content_mismatch_ == 0) return;
  log::error(
      "WARC omitted resources whose spilled bodies were missing or failed their digest check "
      "missing={} content_mismatch={}",
      missing_, content_mismatch_);
}

/// Gives the record's id, or "" when it is left out.
Result<std::string> TrafficWriter::write_response(const RequestStartEvent& start,
                                                  const RequestCompleteEvent& completion,
                                                  bool is_document) {
  const auto& body = completion.body;
  auto head = response_head(completion, body.has_value());
  auto block = body ? WarcBlock::with_body(std::move(head), *body) : WarcBlock(std::move(head));
  if (!block) {
    note_omission("WARC omitting response record", block.error(), start.url);
    return "";
  }

  const auto digest = block->body_digest();
  const bool may_share = completion.has_whole_body() && !is_document;
  if (may_share && targets_.contains(*digest)) return write_revisit(start, completion, *digest);

  auto fields = leading_fields(start, "response");
  fields.emplace_back("WARC-Block-Digest", block->digest());
  if (digest) fields.emplace_back("WARC-Payload-Digest", *digest);
  if (body && body->truncated) {
    fields.emplace_back("WARC-Truncated", "length");
  } else if (completion.body_incomplete) {
    fields.emplace_back("WARC-Truncated", "unspecified");
  }
  if (is_document) fields.emplace_back("WARC-Resource-Type", "document");
  const CdxEntry entry{start.url, start.started_date_time, completion.content_type,
                       completion.http_status, digest};
  QUOVIX_TRY_ASSIGN(auto id, emit({"response", std::move(*block), std::move(fields), entry}));
  if (may_share) targets_[*digest] = {id, start.url, start.started_date_time};
  return id;
}

Result<std::string> TrafficWriter::write_revisit(const RequestStartEvent& start,
                                                 const RequestCompleteEvent& completion,
                                                 const std::string& digest) {
  const auto& target = targets_[digest];
  WarcBlock block(response_head(completion, false));
  auto fields = leading_fields(start, "response");
  fields.insert(fields.end(), {{"WARC-Profile", kRevisitProfile},
                               {"WARC-Payload-Digest", digest},
                               {"WARC-Block-Digest", block.digest()},
                               {"WARC-Refers-To", target.record_id},
                               {"WARC-Refers-To-Target-URI", target.url},
                               {"WARC-Refers-To-Date", system_time_to_warc_date(target.date)}});
  const CdxEntry entry{start.url, start.started_date_time, "warc/revisit", completion.http_status,
                       digest};
  return emit({"revisit", std::move(block), std::move(fields), entry});
}

Result<> TrafficWriter::write_request(const RequestStartEvent& start,
                                      const std::string& response_id) {
  WarcBlock block(request_head(start));
  if (start.body) {
    if (auto full = WarcBlock::with_body(request_head(start), *start.body)) {
      block = std::move(*full);
    } else {
      note_omission("WARC dropping request body", full.error(), start.url);
    }
  }
  auto fields = leading_fields(start, "request");
  fields.emplace_back("WARC-Block-Digest", block.digest());
  fields.emplace_back("WARC-Payload-Digest", block.body_digest().value_or(warc_sha256("")));
  if (start.body && start.body->truncated) fields.emplace_back("WARC-Truncated", "length");
  if (!response_id.empty()) fields.emplace_back("WARC-Concurrent-To", response_id);
  QUOVIX_TRY(emit({"request", std::move(block), std::move(fields)}));
  return {};
}

Result<std::string> TrafficWriter::emit(WarcRecord record) {
  if (!pages_.empty()) record.fields.emplace_back("WARC-Page-ID", page_->id);
  return writer_.write(std::move(record));
}

void TrafficWriter::note_omission(std::string_view what, BodyLoadError error,
                                  const std::string& url) {
  log::error("{}: {} url={}", what, error, url);
  ++(error == BodyLoadError::Missing ? missing_ : content_mismatch_);
}

}  // namespace quovix
