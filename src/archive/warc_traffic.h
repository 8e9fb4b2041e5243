#pragma once

#include <span>

#include "archive/warc_pages.h"

namespace quovix {

/// Writes, for each request that was sent, its response and then the request itself. A response
/// whose body is already in the file becomes a revisit record. A body that is gone or has changed
/// is left out and logged, and does not fail the archive.
Result<> write_traffic_records(WarcWriter& writer, std::span<const CorrelatedEvent> events,
                               std::span<const WarcPage> pages);

}  // namespace quovix
