#pragma once

#include <string>
#include <vector>

#include "pipeline/active_request.h"

namespace quovix {

/// Writes the sidecars of a request that has ended, however it did, and closes its page.
/// Gives the failure that this would make of a successful request, if any.
Task<RenderStatus> finalize_request(ActiveRequest& active);

/// The names of the request's sidecar files that exist. Blocks.
std::vector<std::string> additional_asset_handback(const RenderRequest& request);

}  // namespace quovix
