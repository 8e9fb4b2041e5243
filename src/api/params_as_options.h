#pragma once

#include <string_view>

#include "api/http_request_params.h"
#include "cli/quovix_args.h"

namespace quovix {

/// Sets each option of `args` whose field is present in `params`, and leaves the others. A
/// location that does not parse is left out. Sidecars are named `sidecar_stem` and an extension.
void apply_params(const HttpRequestParams& params, std::string_view sidecar_stem, QuovixArgs& args);

}  // namespace quovix
