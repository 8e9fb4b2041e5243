#pragma once

#include <string_view>

#include "base/result.h"

namespace quovix {

/// Checks the syntax of a CSS selector list; the error describes the first fault. Which
/// pseudo-classes exist is left to the browser.
Result<> check_css_selector(std::string_view selector);

}  // namespace quovix
