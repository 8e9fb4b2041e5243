#pragma once

#include <string>

#include "base/result.h"

namespace quovix {

/// The Content-Digest value (RFC 9530) of an open file, read from its offset on. Blocks.
Result<std::string> compute_content_digest(int fd);

}  // namespace quovix
