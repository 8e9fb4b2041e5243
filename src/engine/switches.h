#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "engine/options.h"

namespace quovix::engine {

/// Whether Chromium will run without its sandbox: on request, in a container, and as root, where
/// it cannot have one.
bool runs_without_sandbox(const EngineOptions& options);

/// Chromium's arguments. The user's own come last, so that they win.
std::vector<std::string> chromium_switches(const EngineOptions& options,
                                           const std::filesystem::path& profile);

}  // namespace quovix::engine
