#pragma once

#include <cstdint>

#include "base/byte_limits.h"

namespace quovix {

struct RenderRequest;

/// How much of a render's traffic its outputs need.
struct CaptureSettings {
  static CaptureSettings of(const RenderRequest& request);

  bool record_traffic = false;
  bool capture_bodies = false;
  uint64_t body_size_limit = 0;  ///< For each body.
  bool is_download_render = false;
  /// The most that the file of a download render may hold; past it the render fails.
  uint64_t download_size_limit = kUnboundedBytes;
};

}  // namespace quovix
