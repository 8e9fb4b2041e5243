#pragma once

#include "pipeline/active_request.h"

namespace quovix {

/// Handles the request's mailbox until an action ends the request, and gives that failure.
Task<RenderStatus> handle_frame_actions(ActiveRequest& active);

/// Waits until the page meets the request's boundary, following it if it has set off for another
/// document by then. From then on, for the rest of a still capture, the page's navigations of its
/// main frame are refused, so that the captured document stays. The mailbox must be handled
/// meanwhile.
Task<> wait_for_load_boundary(ActiveRequest& active);

/// The failure for a main document whose status the request does not accept.
std::optional<RenderStatus> check_http_status(const ActiveRequest& active);

}  // namespace quovix
