#pragma once

#include <span>
#include <string>
#include <string_view>

#include "base/product.h"
#include "base/result.h"
#include "cli/early_exit.h"
#include "cli/quovix_args.h"

namespace quovix {

std::string usage_line(std::string_view program);

/// The file name of `path`, which started the program, when it is valid UTF-8; else our own name.
std::string program_name(std::string_view path);

/// A lone "-" does not: it is a value.
bool looks_like_option(std::string_view argument);

/// Reads the arguments that follow the program's name, each value on its own. A malformed command
/// line ends early with exit code 2 and the usage of `program`, and a request for the version
/// with 0.
Result<QuovixArgs, EarlyExit> parse_command_line(std::span<const std::string> arguments,
                                                 std::string_view program = kProductName);

}  // namespace quovix
