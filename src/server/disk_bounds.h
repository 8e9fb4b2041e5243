#pragma once

#include <cstdint>

#include "base/file.h"
#include "cli/quovix_args.h"

namespace quovix {

/// What one render may spill to `temp_dir`: the operator's `--archive-spill-max-bytes`, else a
/// quarter of that file system, so that no render can fill it for the others, and at most 1 GiB.
/// Blocks.
std::uint64_t spill_bound(const QuovixArgs& args, const fs::path& temp_dir);

/// What the file of one download render may hold: the operator's `--server-download-max-bytes`,
/// else a quarter of the file system of `temp_dir`. Blocks.
std::uint64_t download_bound(const QuovixArgs& args, const fs::path& temp_dir);

}  // namespace quovix
