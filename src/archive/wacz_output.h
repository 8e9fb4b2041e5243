#pragma once

#include "archive/warc_output.h"

namespace quovix {

/// Writes a WACZ 1.1.1 package: the WARC, its index, the list of pages and their digests. The parts
/// are staged in a directory below `temp_dir`, which is removed again. The package chooses its own
/// compression and index, whatever `options` say of them.
Result<> write_wacz(const UrlMonitor& monitor, const fs::path& path, WarcWriteOptions options,
                    const fs::path& temp_dir);

}  // namespace quovix
