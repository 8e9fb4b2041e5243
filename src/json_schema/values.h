#pragma once

#include <string>
#include <string_view>

#include "base/json_fwd.h"

// JSON values as a schema sees them: 1 equals 1.0, and the order of members means nothing.

namespace quovix::json_schema {

bool is_type_name(std::string_view name);
bool has_type(const Json& value, std::string_view type_name);

/// A text that is the same for two values exactly when they are equal.
std::string canonical_text(const Json& value);

bool has_unique_items(const Json& array);

/// Holds every 64-bit integer and every double exactly.
long double number_of(const Json& number);

/// Decided on the decimal digits, so that 0.3 is a multiple of 0.1.
bool is_multiple_of(const Json& number, const Json& divisor);

/// The value as a message shows it, cut when it is long.
std::string describe(const Json& value);

}  // namespace quovix::json_schema
