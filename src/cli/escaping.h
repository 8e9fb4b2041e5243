#pragma once

#include <string>
#include <string_view>

#include "cli/option.h"

// Makes values fit to be shown in a command that someone will paste into a shell.

namespace quovix {

/// One word of a POSIX shell, always between apostrophes.
std::string shell_quote(std::string_view text);
/// The same, but without apostrophes where the word needs none.
std::string shell_escape(std::string_view text);

/// The inside of a JSON string literal, with every control character escaped.
std::string json_escape(std::string_view text);

/// `value` with "[FILTERED]" in place of what `secret` says must not be shown.
std::string filter_secret(Secret secret, std::string_view value);

}  // namespace quovix
