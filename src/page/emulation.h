#pragma once

#include "page/cdp_operations.h"
#include "request/environment_error.h"
#include "request/render_request.h"

namespace quovix {

/// Gives a blank page the request's device, place and preferences. The viewport is already set.
Task<Result<void, EnvironmentError>> set_initial_browser_emulation(CdpOperations& page,
                                                                   const RenderRequest& request);

/// Sets the request's cookies for its URL.
Task<Result<void, EnvironmentError>> set_cookies(CdpOperations& page, const RenderRequest& request);

}  // namespace quovix
