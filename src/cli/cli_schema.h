#pragma once

#include <string>

namespace quovix {

/// The JSON Schema of the command line, with one property for each option.
std::string cli_schema_json();

}  // namespace quovix
