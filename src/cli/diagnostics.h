#pragma once

#include <string>

#include "cli/quovix_args.h"
#include "cli/reproduction.h"

// The report that a user attaches to a problem: the machine, the versions, the encoders, and how
// to ask for the same render again. Making one blocks, because it asks the browser its version.

namespace quovix {

std::string generate_diagnostics(const QuovixArgs& args);

/// For a request to a server, which also shows how the server was started.
std::string generate_diagnostics(const QuovixArgs& server_args, const Reproductions& request);

}  // namespace quovix
