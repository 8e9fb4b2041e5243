#pragma once

#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "cli/early_exit.h"
#include "cli/quovix_args.h"

namespace quovix {

inline constexpr std::string_view kUsage = "Usage: quovix [OPTIONS] [URLS]...";

/// A lone "-" does not: it is a value.
bool looks_like_option(std::string_view argument);

/// Reads the arguments that follow the program's name, each value on its own. A malformed command
/// line ends early with exit code 2, and a request for the version with 0.
Result<QuovixArgs, EarlyExit> parse_command_line(std::span<const std::string> arguments);

}  // namespace quovix
