#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "archive/warc_record.h"
#include "base/json.h"
#include "recording/url_event.h"

namespace quovix {

/// A page as the program saw it. The screenshot and the text wait on disk (see
/// `Archiver::spill_whole`), so that a long crawl does not fill the memory.
struct PageCapture {
  std::string url;
  std::optional<BodyRef> screenshot;  ///< A PNG.
  std::optional<std::string> page_title;
  std::optional<BodyRef> text_content;
  /// The page's traffic starts here and ends where the next page's starts. Absent for the only
  /// page of a render, which owns all of it.
  std::optional<SystemTime> since;
  uint32_t depth = 0;  ///< In links from the seed.
  /// Its screenshot or its text could not be had, though the page had a document.
  bool is_partial = false;
};

/// A page within one archive.
struct WarcPage {
  bool owns(const CorrelatedEvent& event) const;

  const PageCapture& capture;
  std::string id;
  std::optional<SystemTime> window_end;
};

/// What a page loaded, gathered one request at a time.
class PageTraffic {
 public:
  /// A request of the page's that was sent.
  void add(const CorrelatedEvent& event);

  /// The page's summary record, without its attachments.
  Json info(const WarcPage& page) const;

 private:
  std::map<std::string, Json> urls_;
  /// Of the page's first document that came with a 2xx status.
  std::optional<SystemTime> document_time_;
  uint16_t document_status_ = 0;
};

struct WrittenPage {
  std::string id;
  std::string timestamp;
};

std::vector<WarcPage> pages_from_captures(std::span<const PageCapture> captures);

/// Writes the page's screenshot, its text and a summary of what it loaded.
Result<WrittenPage> write_page_records(WarcWriter& writer, const WarcPage& page,
                                       const PageTraffic& traffic, SystemTime write_time);

/// "document", "stylesheet", "script", "image", "font", "media", "fetch" or "other".
std::string_view resource_type_of(std::string_view content_type);

}  // namespace quovix
