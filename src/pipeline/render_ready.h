#pragma once

#include "pipeline/active_request.h"

namespace quovix {

/// Loads `url` in the request's page, waits until it is ready, and writes the main output.
Task<RenderStatus> load_and_render(ActiveRequest& active, std::string url);

}  // namespace quovix
