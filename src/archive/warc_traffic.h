#pragma once

#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "archive/warc_pages.h"

namespace quovix {

/// Writes, for each request that was sent, its response and then the request itself, one request
/// at a time. A response whose body is already in the file becomes a revisit record. A body that
/// is gone or has changed is left out and logged, and does not fail the archive.
class TrafficWriter {
 public:
  TrafficWriter(WarcWriter& writer, std::span<const WarcPage> pages)
      : writer_(writer), pages_(pages) {}

  /// For a request that was sent: one that was refused, or that only asked the browser's cache,
  /// has no records.
  Result<> write(const CorrelatedEvent& event);

  /// Reports the bodies that were left out.
  void log_omissions() const;

 private:
  /// The first full response with a given body.
  struct RevisitTarget {
    std::string record_id;
    std::string url;
    SystemTime date;
  };

  Result<std::string> write_response(const RequestStartEvent& start,
                                     const RequestCompleteEvent& completion, bool is_document);
  Result<std::string> write_revisit(const RequestStartEvent& start,
                                    const RequestCompleteEvent& completion,
                                    const std::string& digest);
  Result<> write_request(const RequestStartEvent& start, const std::string& response_id);
  Result<std::string> emit(WarcRecord record);
  void note_omission(std::string_view what, BodyLoadError error, const std::string& url);

  WarcWriter& writer_;
  std::span<const WarcPage> pages_;
  const WarcPage* page_ = nullptr;  ///< Of the request being written; the first when none owns it.
  std::unordered_set<const WarcPage*> with_document_;
  std::unordered_map<std::string, RevisitTarget> targets_;
  size_t missing_ = 0;
  size_t content_mismatch_ = 0;
};

}  // namespace quovix
