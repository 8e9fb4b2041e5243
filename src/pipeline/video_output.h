#pragma once

#include "pipeline/active_request.h"

namespace quovix {

/// A video, or an animated image, of the viewport or of an element.
Task<RenderStatus> handle_render_video(ActiveRequest& active);

/// Runs `navigation`, and films it when the request asks for that. A filmed navigation that fails
/// is stored in `navigation_video_status` and counts as a success here.
Task<RenderStatus> with_navigator_video(ActiveRequest& active, Task<RenderStatus> navigation);

}  // namespace quovix
