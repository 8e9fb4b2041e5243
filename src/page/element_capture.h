#pragma once

#include "page/cdp_operations.h"
#include "request/capture_region.h"

namespace quovix {

/// Scrolls the first match of `selector` into view, and gives the part of a frame that shows it.
Task<Result<CaptureRect, CaptureRegionError>> resolve_capture_region(CdpOperations& page,
                                                                     std::string selector);

}  // namespace quovix
