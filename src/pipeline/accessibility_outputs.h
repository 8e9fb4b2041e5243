#pragma once

#include "pipeline/active_request.h"

namespace quovix {

/// The outputs `axtree` and `axtree_json`.
Task<RenderStatus> handle_render_ax_tree(ActiveRequest& active);

/// Writes the tree beside the main output, when the request asks for that.
Task<Result<>> write_axtree_sidecar(ActiveRequest& active);

}  // namespace quovix
