#pragma once

#include "pipeline/active_request.h"

namespace quovix {

/// A still of the viewport, of an element or of the whole page.
Task<RenderStatus> handle_render_image(ActiveRequest& active);

}  // namespace quovix
