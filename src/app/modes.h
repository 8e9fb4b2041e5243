#pragma once

#include <boost/asio/signal_set.hpp>

#include <vector>

#include "cli/quovix_args.h"
#include "pipeline/event_loop.h"

namespace quovix {

AdmissionLimits admission_limits(const QuovixArgs& args);

/// Runs the command line's requests, or a server, until that is over or one of `signals` ends it.
Task<RenderStatus> run_mode(const QuovixArgs& args, const RunServices& services,
                            std::vector<RenderRequest> requests, EventLoop& loop,
                            asio::signal_set& signals);

}  // namespace quovix
