#pragma once

#include "navigator/navigation_outcome.h"
#include "navigator/navigator.h"
#include "page/navigator_proxy.h"
#include "recording/url_monitor.h"

namespace quovix {

/// Pursues the goal of `config` on the page, step by step, until it is reached, given up or out of
/// steps. Blocks, so it needs a thread of its own; a stop requested of `page` ends it early.
NavigationOutcome run_navigation(Navigator& navigator, const NavigatorConfig& config,
                                 const NavigatorProxy& page, UrlMonitor& monitor);

}  // namespace quovix
