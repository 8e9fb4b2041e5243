#pragma once

#include <vector>

#include "request/device.h"

namespace quovix {

/// Builds every preset, family by family.
std::vector<Device> all_devices();

}  // namespace quovix
