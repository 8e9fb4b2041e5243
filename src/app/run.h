#pragma once

#include "cli/quovix_args.h"

namespace quovix {

/// Brings up what the post-processed `args` need, runs their mode, takes it all down again and
/// gives the exit code. For the main thread, which becomes the engine's.
int run(const QuovixArgs& args);

}  // namespace quovix
