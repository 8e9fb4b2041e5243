#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace quovix {

/// Translates a glob into an RE2 expression. `*` (which crosses "/"), `?`, `[a-z]`, `[!a-z]`,
/// `{a,b}` and the backslash are special.
Result<std::string> glob_to_regex(std::string_view glob);

/// A glob that matches exactly `text`.
std::string escape_glob(std::string_view text);

}  // namespace quovix
