#pragma once

#include "pipeline/active_request.h"

namespace quovix {

/// Lets a navigator work on the loaded page, on film if the request asks for that, and keeps the
/// outcome. The request's mailbox must be handled meanwhile.
Task<RenderStatus> navigate(ActiveRequest& active);

}  // namespace quovix
