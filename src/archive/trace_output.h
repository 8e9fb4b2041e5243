#pragma once

#include <vector>

#include "base/file.h"
#include "base/json_fwd.h"

namespace quovix {

/// Drops what happened before the main frame's last navigation began. Events that name processes
/// and threads stay.
void keep_last_navigation(std::vector<Json>& events);

/// Writes the object form of the Trace Event Format.
Result<> write_trace(const fs::path& path, std::vector<Json> events, bool gzip);

}  // namespace quovix
