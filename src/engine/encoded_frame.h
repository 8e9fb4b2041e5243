#pragma once

#include <cstdint>
#include <string>

#include "base/frame.h"
#include "base/result.h"

namespace quovix::engine {

/// A picture as Chromium sends it, and the size that it should have.
struct EncodedFrame {
  /// Chromium rounds sizes its own way, so a larger picture is cut and a smaller one has its last
  /// row and column repeated. Slow: for the pool or a worker thread.
  Result<Frame> decode() const;

  std::string base64_png;
  uint32_t width = 0;
  uint32_t height = 0;
};

}  // namespace quovix::engine
