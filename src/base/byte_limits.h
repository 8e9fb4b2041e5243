#pragma once

#include <cstdint>

namespace quovix {

/// A limit of bytes that is never reached.
inline constexpr uint64_t kUnboundedBytes = UINT64_MAX;

}  // namespace quovix
