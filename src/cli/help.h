#pragma once

#include <optional>
#include <span>
#include <string>

#include "cli/early_exit.h"

namespace quovix {

/// Answers the first help request among the arguments, wherever it stands; absent when there is
/// none. Descriptions are wrapped to fit `terminal_width`, if one is given.
std::optional<EarlyExit> check_help_args(std::span<const std::string> arguments,
                                         std::optional<size_t> terminal_width);

}  // namespace quovix
