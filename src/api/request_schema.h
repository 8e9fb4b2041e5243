#pragma once

#include "base/json_fwd.h"

// The published forms of `HttpRequestParams`, all made from the field table.

namespace quovix {

/// The JSON Schema that `--request-schema` prints.
Json request_schema();

/// The same as the input schema of a tool: without title and description, and with sorted keys.
Json tool_input_schema();

/// The OpenAPI parameter list, one query parameter for each field.
Json query_parameters();

/// The OpenAPI component schemas by name: the record and the types that it refers to.
Json component_schemas();

}  // namespace quovix
