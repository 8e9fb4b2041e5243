#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "request/connection_string.h"

namespace quovix {

/// The models that a provider offers, when it was asked for them, or why the connection is of no
/// use.
using ValidationOutcome = Result<std::optional<std::vector<std::string>>>;

/// Tries a connection without asking its model anything. Blocks for at most five seconds.
ValidationOutcome validate_remote(const ConnectionString& connection);

}  // namespace quovix
