#pragma once

#include "pipeline/active_request.h"

namespace quovix {

Task<RenderStatus> handle_render_har(ActiveRequest& active);

/// A WARC file or a WACZ package of `active.captured_pages`, or else of the page as it is now.
Task<RenderStatus> handle_render_warc(ActiveRequest& active);

/// Captures the page for the request's WARC sidecar, if it has one.
Task<> gather_warc_metadata(ActiveRequest& active);

/// Writes the network log, the HAR and the WARC that the request wants beside its output; one's
/// failure does not stop the next. Needs no page, and blocks.
Result<> write_recording_sidecars(const ActiveRequest& active);

}  // namespace quovix
