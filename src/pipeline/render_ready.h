#pragma once

#include "pipeline/active_request.h"

namespace quovix {

/// Loads the request's page, navigates or crawls from it if asked, and writes the main output.
Task<RenderStatus> load_and_render(ActiveRequest& active);

}  // namespace quovix
