#pragma once

#include <string_view>

#include "base/result.h"
#include "cli/option.h"

namespace quovix {

/// Reads `text` as the option's type and stores or appends it. The error is a whole sentence for
/// the user.
Result<> store_value(const Option& option, std::string_view text, QuovixArgs& args);

/// Stores an option that stands alone: a flag, or one whose value is optional.
void store_presence(const Option& option, QuovixArgs& args);

}  // namespace quovix
