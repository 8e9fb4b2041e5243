#pragma once

#include "navigator/navigator.h"

namespace quovix {

/// A navigator without a model. It fills forms whose labels suggest a credential or a file that it
/// has, and otherwise clicks the first thing on any page with a link. It reads the options
/// `max_links_to_follow`, `wait_steps`, `read_first` and `wait_then_done`.
std::unique_ptr<Navigator> make_stub_navigator(const ConnectionString& connection,
                                               const NavigatorConfig& config);

}  // namespace quovix
