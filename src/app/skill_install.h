#pragma once

#include <optional>

#include "base/file.h"

namespace quovix {

/// Installs the documents that teach an AI agent to use quovix: as a new archive when `target` ends
/// in ".zip", and otherwise under that skills directory, or under the first of the usual ones that
/// exists. On a terminal, asks before replacing a file. Reports success on standard error.
Result<> install_skill(const std::optional<fs::path>& target);

}  // namespace quovix
