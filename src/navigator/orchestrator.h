#pragma once

#include "navigator/navigator.h"

namespace quovix {

/// Turns one look at the page into one action. The navigator is asked for the type of action, and
/// for its target only when that is in doubt. A proposal that is not on offer is a `ParseError`.
NavigatorResult<NavigatorDecision> determine_action(Navigator& navigator,
                                                    const NavigatorState& state,
                                                    const NavigatorConfig& config);

}  // namespace quovix
