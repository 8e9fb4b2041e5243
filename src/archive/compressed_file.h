#pragma once

#include <functional>
#include <string_view>

#include "base/file.h"

namespace quovix {

/// Writes what `produce` gives its sink, as one gzip member when `gzip` is set. The errors are
/// "Failed to create {kind} file: ..." and "Failed to write {kind} file: ...".
Result<> write_compressed_file(const fs::path& path, bool gzip, std::string_view kind,
                               const std::function<Result<>(const ByteSink&)>& produce);

}  // namespace quovix
