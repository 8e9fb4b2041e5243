#include "archive/warc_pages.h"

#include "base/json.h"
#include "base/uuid.h"
#include "web/mime.h"

namespace quovix {
namespace {

// The first row that matches holds. A "*" at either end of a pattern stands for anything.
constexpr std::pair<std::string_view, std::string_view> kResourceTypes[] = {
    {"text/html", "document"},
    {"application/xhtml+xml", "document"},
    {"text/css", "stylesheet"},
    {"application/javascript*", "script"},
    {"text/javascript*", "script"},
    {"application/x-javascript", "script"},
    {"image/*", "image"},
    {"font/*", "font"},
    {"application/font-woff", "font"},
    {"application/font-woff2", "font"},
    {"application/x-font-ttf", "font"},
    {"application/x-font-opentype", "font"},
    {"video/*", "media"},
    {"audio/*", "media"},
    {"application/json", "fetch"},
    {"application/xml", "fetch"},
    {"text/xml", "fetch"},
    {"text/plain", "fetch"},
    {"*+json", "fetch"},
    {"*+xml", "fetch"},
};

bool matches(std::string_view text, std::string_view pattern) {
  if (pattern.starts_with('*')) return text.ends_with(pattern.substr(1));
  if (pattern.ends_with('*')) return text.starts_with(pattern.substr(0, pattern.size() - 1));
  return text == pattern;
}

Json describe_resource(const std::optional<RequestCompleteEvent>& completion) {
  if (!completion) return {{"status", 0}, {"error", "Request did not complete"}};
  Json resource = {{"status", completion->http_status}};
  const std::optional<std::string_view> recorded = completion->content_type;
  if (const auto mime = recorded ? recorded : find_header(completion->headers, "content-type")) {
    resource["mime"] = *mime;
    resource["type"] = resource_type_of(*mime);
  }
  if (completion->error_code != 0) {
    resource["error"] = fmt::format("CEF error {}", completion->error_code);
  }
  return resource;
}

WarcRecord resource_record(const std::string& urn, const std::string& content_type, WarcBlock block,
                           SystemTime time) {
  HttpHeaders fields = {{"WARC-Target-URI", urn},
                        {"WARC-Date", system_time_to_warc_date(time)},
                        {"Content-Type", content_type},
                        {"WARC-Block-Digest", block.digest()}};
  return {"resource", std::move(block), std::move(fields),
          CdxEntry{.url = urn, .time = time, .mime = mime_essence(content_type)}};
}

}  // namespace

void PageTraffic::add(const CorrelatedEvent& event) {
  const auto& resource = urls_[event.start.url] = describe_resource(event.completion);
  if (!document_time_ && member(resource, "type") == "document" &&
      event.completion->http_status / 100 == 2) {
    document_time_ = event.start.started_date_time;
    document_status_ = event.completion->http_status;
  }
}

Json PageTraffic::info(const WarcPage& page) const {
  Json info = {{"pageid", page.id}, {"url", page.capture.url}};
  if (document_time_) info["ts"] = system_time_to_warc_date(*document_time_);
  info["tsStatus"] = document_status_;
  info["seed"] = page.capture.depth == 0;
  info["depth"] = page.capture.depth;
  if (page.capture.page_title) info["title"] = *page.capture.page_title;
  info["urls"] = urls_;
  return info;
}

bool WarcPage::owns(const CorrelatedEvent& event) const {
  const auto time = event.start.started_date_time;
  return (!capture.since || time >= *capture.since) && (!window_end || time < *window_end);
}

std::vector<WarcPage> pages_from_captures(std::span<const PageCapture> captures) {
  std::vector<WarcPage> pages;
  for (const auto& capture : captures) {
    if (!pages.empty()) pages.back().window_end = capture.since;
    pages.push_back({.capture = capture, .id = to_string(Uuid::random())});
  }
  return pages;
}

Result<WrittenPage> write_page_records(WarcWriter& writer, const WarcPage& page,
                                       const PageTraffic& traffic, SystemTime write_time) {
  const auto& capture = page.capture;
  Json info = traffic.info(page);

  const struct {
    const std::optional<BodyRef>& body;
    const char* scheme;
    const char* content_type;
    const char* info_key;
  } attachments[] = {
      {capture.screenshot, "urn:view:", "image/png", "screenshotUrn"},
      {capture.text_content, "urn:text:", "text/plain; charset=utf-8", "textUrn"},
  };
  for (const auto& [body, scheme, content_type, info_key] : attachments) {
    if (!body || body->len == 0) continue;
    const auto urn = scheme + capture.url;
    auto block = WarcBlock::with_body("", *body);
    if (!block) return fail("{}: {}", urn, block.error());
    QUOVIX_TRY(writer.write(resource_record(urn, content_type, std::move(*block), write_time)));
    info[info_key] = urn;
  }

  auto summary = resource_record("urn:pageinfo:" + capture.url, "application/json",
                                 WarcBlock(dump_json_pretty(info)), write_time);
  summary.fields.emplace_back("WARC-Resource-Type", "pageinfo");
  QUOVIX_TRY(writer.write(std::move(summary)));

  const auto fallback = system_time_to_warc_date(capture.since.value_or(write_time));
  return WrittenPage{page.id, as_string(member(info, "ts")).value_or(fallback)};
}

std::string_view resource_type_of(std::string_view content_type) {
  const auto essence = mime_essence(content_type);
  for (auto [pattern, type] : kResourceTypes) {
    if (matches(essence, pattern)) return type;
  }
  return "other";
}

}  // namespace quovix
