#pragma once

#include <string>

#include "base/time.h"

namespace quovix {

/// RFC 3339 with the offset "+00:00", and with 0, 3, 6 or 9 digits of fraction as the time needs.
std::string format_with_offset(SystemTime time);

}  // namespace quovix
