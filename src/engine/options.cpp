/*
 * Turns a viewport's CSS size into the pixel size of its frames.
 */
#include "engine/options.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quovix::engine {
namespace {

// 801 pixels at scale 1.5 give 1201.5, hence 1202; the clamp keeps the cast in range.
uint32_t scaled(uint32_t css_pixels, double scale) {
  constexpr double kLargest = std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(std::clamp(std::ceil(css_pixels * scale), 0.0, kLargest));
}

}  // namespace

uint32_t Viewport::device_width() const { return scaled(width, scale); }

uint32_t Viewport::device_height() const { return scaled(height, scale); }

}  // namespace quovix::engine
