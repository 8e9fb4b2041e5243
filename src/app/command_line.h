#pragma once

#include <span>
#include <string>

#include "base/result.h"
#include "cli/early_exit.h"
#include "cli/quovix_args.h"

namespace quovix {

/// Gives the checked options of a run, with logging set up. Help, the informational modes and every
/// mistake end early instead. `program` is the path that started the program.
Result<QuovixArgs, EarlyExit> read_command_line(std::string_view program,
                                                std::span<const std::string> arguments);

/// Prints the text on the stream where it belongs, and gives the exit code.
int finish_early(const EarlyExit& exit);

}  // namespace quovix
