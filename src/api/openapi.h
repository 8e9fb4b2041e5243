#pragma once

#include "base/json_fwd.h"

namespace quovix {

/// The OpenAPI 3.1 document of the HTTP API. It describes the routes and does not drive them.
Json openapi_document();

}  // namespace quovix
