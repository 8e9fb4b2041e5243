#pragma once

#include "pipeline/active_request.h"

namespace quovix {

/// Saves what the URL delivers, as the server sent it. An output path that the user did not choose
/// gets the extension of the content's type.
Task<RenderStatus> handle_render_download(ActiveRequest& active);

}  // namespace quovix
