#pragma once

#include "pipeline/active_request.h"

namespace quovix {

/// The outputs `llm_text` and `llm_json`. Cancelling it ends the exchange with the model.
Task<RenderStatus> handle_render_llm(ActiveRequest& active);

}  // namespace quovix
