#pragma once

#include <memory>

#include "cli/quovix_args.h"
#include "engine/engine.h"
#include "request/render_status.h"

namespace quovix {

/// Starts Chromium as the options ask. When it will not start, says why on standard error.
Result<std::unique_ptr<engine::Engine>, RenderStatus> start_engine(const QuovixArgs& args,
                                                                   const fs::path& temp_dir);

}  // namespace quovix
