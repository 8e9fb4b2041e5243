#pragma once

#include "base/slots.h"
#include "pipeline/active_request.h"

namespace quovix {

/// Hands a finished output to the user of the command line: its bytes on standard output, or its
/// path. `standard_output` keeps two requests from writing there at once.
Task<Result<>> deliver_output(const ActiveRequest& active, Slots& standard_output);

/// Whether standard output is a pipe that nobody reads any more.
bool is_standard_output_closed();

}  // namespace quovix
