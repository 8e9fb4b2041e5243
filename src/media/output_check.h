#pragma once

#include "base/file.h"
#include "request/encoder_error.h"
#include "request/render_status.h"

/// Checks on a finished output. Devices and pipes pass both.
namespace quovix {

/// Fails unless the file is there and holds something.
Result<void, EncoderError> verify_output_file(const fs::path& path);

/// Flushes the file and its directory entry to disk.
Result<void, RenderStatus> sync_path(const fs::path& path);

}  // namespace quovix
