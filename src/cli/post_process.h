#pragma once

#include "cli/quovix_args.h"
#include "request/argument_error.h"

namespace quovix {

/// Checks the options against each other, warns of those that will have no effect, and gives the
/// record that the run keeps. In that record:
///  - the device preset fills every emulation setting that was not given;
///  - `server`, its address and its port are settled, and basic credentials are in base64;
///  - `log_level` is present;
///  - `output_type` is the one given or implied by the file name, if any;
///  - `process_timeout` is present only when it limits something, and `no_timeout` is set when
///    a time-out of 0 or less asked for none.
Checked<QuovixArgs> post_process(QuovixArgs args);

/// The level that `--log-level` and `--quiet` amount to.
log::Level effective_log_level(const QuovixArgs& args);

}  // namespace quovix
