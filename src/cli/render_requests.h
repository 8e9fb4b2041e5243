#pragma once

#include <vector>

#include "base/file.h"
#include "cli/quovix_args.h"
#include "request/render_request.h"

namespace quovix {

/// The requests of a one-shot run, one for each URL of the post-processed `args`, without their
/// time-outs. With several URLs, every file that they would share is numbered. Blocks while it
/// reads standard input; the files that it makes lie under `temp_dir`.
Checked<std::vector<RenderRequest>> render_requests(const QuovixArgs& args,
                                                    const fs::path& temp_dir);

}  // namespace quovix
