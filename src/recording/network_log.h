#pragma once

#include "base/file.h"

namespace quovix {

class UrlMonitor;

/// Writes every start and completion that the monitor has recorded, as JSON.
Result<> write_network_log(const UrlMonitor& monitor, const fs::path& path);

}  // namespace quovix
