#pragma once

#include <string>

#include "base/result.h"

namespace quovix::engine {

/// What the Chromium that would be started says of itself, such as "Chromium 151.0.7922.109".
/// Blocks while it runs the program.
Result<std::string> installed_version();

}  // namespace quovix::engine
