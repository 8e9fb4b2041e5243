#pragma once

#include <cstdlib>

#include "base/file.h"

namespace quovix {

/// Where the public conformance data lies, if it is installed. It is no part of the source tree.
inline fs::path conformance_folder() {
  const char* given = std::getenv("QUOVIX_CONFORMANCE_DIR");
  return given != nullptr ? given : "../shared/conformance";
}

}  // namespace quovix
