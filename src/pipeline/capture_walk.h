#pragma once

#include "pipeline/active_request.h"

namespace quovix {

/// Sets `active.crawl` when the request is for a sitemap or follows links.
Task<Result<void, RenderStatus>> prepare_crawl(ActiveRequest& active);

/// Walks `active.crawl` into `active.captured_pages`. Only the request's own page can fail it.
Task<RenderStatus> walk_crawl(ActiveRequest& active);

}  // namespace quovix
