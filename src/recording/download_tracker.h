#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "base/condition.h"
#include "recording/body_ref.h"

namespace quovix {

struct DownloadCandidate {
  std::optional<std::string> content_type;
  std::optional<BodyRef> body;  ///< Absent when the body is empty.
  uint16_t http_status = 200;
};

/// Decides what the download output is: a file that the browser saved, or else the body of the
/// latest main document. Safe to call from any thread.
class DownloadTracker {
 public:
  /// The error says why there is no file.
  using Outcome = Result<DownloadCandidate>;

  void note_main_frame_start(uint64_t request_id);
  void note_main_frame_end(uint64_t request_id, Outcome outcome);
  void note_browser_download_started();
  void note_browser_download_end(Outcome outcome);
  /// The file passed the bound of a download render, which then fails for that reason.
  void note_cut_at_bound(uint64_t bound);
  /// The bound that the file passed, if it did.
  std::optional<uint64_t> cut_at_bound();

  /// Waits for as long as it takes.
  Task<Outcome> outcome();

 private:
  void update(const std::function<void()>& change);

  std::mutex mutex_;
  Condition changed_;
  std::optional<uint64_t> main_frame_id_;
  std::optional<Outcome> main_frame_;
  bool has_browser_download_ = false;
  std::optional<Outcome> browser_download_;
  std::optional<uint64_t> cut_at_bound_;
};

}  // namespace quovix
