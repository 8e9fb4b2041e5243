#pragma once

#include "base/frame.h"
#include "page/cdp_operations.h"
#include "request/output_type.h"

namespace quovix {

/// Whether the page is taller than its viewport. A page that scrolls inside an element is first
/// made to scroll as a whole.
PageTask<bool> discover_full_page(CdpOperations& page);

/// Scrolls through the page and joins the frames. Fixed and sticky elements show in the first
/// viewport only, and are left hidden.
Task<Result<Frame>> stitch_full_page(CdpOperations& page, OutputType type);

}  // namespace quovix
