/*
 * Gives each caller a fresh directory of its own, and throws if that fails.
 */
#pragma once

#include "base/file.h"

namespace quovix {

inline TempPath make_temp_dir() {
  return TempPath::create_directory(system_temp_directory(), "quovix-test-").value();
}

}  // namespace quovix
