#pragma once

#include <optional>
#include <span>
#include <vector>

#include "archive/warc_pages.h"

namespace quovix {

class UrlMonitor;

struct WarcWriteOptions {
  /// One for a render; one for each page of a crawl, in the order of the walk.
  std::span<const PageCapture> pages;
  bool captures_navigation = false;  ///< Keep the pages that a navigator passed through.
  bool gzip = true;
  std::optional<fs::path> cdx_path;
};

/// Writes the recorded traffic and then the pages as WARC 1.1, and its CDXJ index when a path is
/// given. Bodies are streamed from their spill files. Gives one `WrittenPage` for each page.
Result<std::vector<WrittenPage>> write_warc(const UrlMonitor& monitor, const fs::path& path,
                                            const WarcWriteOptions& options);

}  // namespace quovix
