#pragma once

#include "navigator/navigator.h"

namespace quovix {

/// A navigator that asks a model or an external agent. A reply that cannot be read is asked for
/// again, twice at most. `connection` has its provider's defaults.
std::unique_ptr<Navigator> make_remote_navigator(ConnectionString connection,
                                                 const NavigatorConfig& config, LlmContext context);

}  // namespace quovix
