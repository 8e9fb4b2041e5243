#pragma once

#include "archive/warc_pages.h"
#include "page/quovix_app.h"

namespace quovix {

/// The page as it is now, under the name `url`: its screenshot, title and text, each as far as it
/// can be had. A screenshot or a text that cannot be had is logged as an error, since the archive
/// then lacks its record, and the page is marked `is_partial`. The text of a large page can take
/// Chromium many seconds to give; it and the screenshot are each waited for up to `timeout`. The
/// caller adds `since` and `depth` when the page is one of several.
Task<PageCapture> capture_page(QuovixApp& app, Archiver& archiver, std::string url,
                               Duration timeout);

}  // namespace quovix
