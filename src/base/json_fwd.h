#pragma once

#include <nlohmann/json_fwd.hpp>

namespace quovix {

/// Objects keep the order of their keys, and look a key up by walking them.
using Json = nlohmann::ordered_json;

}  // namespace quovix
