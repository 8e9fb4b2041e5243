#pragma once

#include "messages/frame_action.h"
#include "page/cdp_operations.h"
#include "request/render_request.h"

namespace quovix {

/// Has every document of the page report DOMContentLoaded, the load event, and the event or
/// element of the request's wait boundary, and posts them to `mailbox`.
PageTask<> install_event_observers(CdpOperations& page, const RenderRequest& request,
                                   Mailbox mailbox, Duration timeout);

}  // namespace quovix
