#pragma once

#include "archive/warc_pages.h"
#include "page/quovix_app.h"

namespace quovix {

/// The page as it is now, under the name `url`: its screenshot, title and text, each as far as it
/// can be had. The caller adds `since` and `depth` when the page is one of several.
Task<PageCapture> capture_page(QuovixApp& app, Archiver& archiver, std::string url);

}  // namespace quovix
