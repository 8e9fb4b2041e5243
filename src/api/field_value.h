#pragma once

#include "api/field.h"

namespace quovix {

/// Reads `value` as the field's type and stores it. The error says what was expected.
Result<> store_field(const Field& field, const Json& value, HttpRequestParams& params);

/// The field's value in its one canonical form; null when it is absent.
Json field_value(const Field& field, const HttpRequestParams& params);

}  // namespace quovix
