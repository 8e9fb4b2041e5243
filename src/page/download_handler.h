#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "engine/network.h"
#include "recording/url_monitor.h"

namespace quovix {

/// Responses that the browser saves as files: the result of the download output, or only bodies
/// for an archive. Engine thread only.
class DownloadHandler {
 public:
  DownloadHandler(UrlMonitor& monitor, std::function<void(std::string)> set_status);

  /// Whether this response is to be saved in place of being shown.
  bool claim(const engine::Request& request, const engine::Response& response);

  /// False when the download should be cancelled.
  bool on_download(const engine::Download& download);

  /// Gives a claimed request the body that was saved for it. False for any other request.
  bool finish(RequestCompleteEvent& completion);

 private:
  struct Saving {
    DownloadCandidate result;
    bool is_output = false;  ///< Else it only feeds the archive.
    bool settled = false;
  };

  Saving& saving_of(const engine::Download& download);
  bool follow_output(Saving& saving, const engine::Download& download);
  bool follow_capture(Saving& saving, const engine::Download& download);
  void settle(Saving& saving, DownloadTracker::Outcome outcome);
  void report_progress(const engine::Download& download);

  UrlMonitor& monitor_;
  std::function<void(std::string)> set_status_;
  std::map<uint64_t, Saving> by_request_;
  std::map<fs::path, Saving> without_request_;  ///< Such as those of blob: URLs.
  Instant next_progress_report_;
};

}  // namespace quovix
