#pragma once

#include "pipeline/active_request.h"

namespace quovix {

/// Starts the trace and the profilers that the request wants. Before its page is loaded.
Task<> start_profiling(ActiveRequest& active);

Task<RenderStatus> handle_render_trace(ActiveRequest& active);
Task<RenderStatus> handle_render_pprof(ActiveRequest& active);

/// Needs the page. Every file that could not be written is named in the error.
Task<Result<>> write_profile_sidecars(ActiveRequest& active);

}  // namespace quovix
