#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quovix {

/// A picture as tightly packed BGRA rows, top to bottom.
struct Frame {
  static constexpr size_t kBytesPerPixel = 4;

  Frame() = default;
  /// Transparent black.
  Frame(uint32_t width, uint32_t height)
      : width(width), height(height), pixels(stride() * height) {}

  size_t stride() const { return width * kBytesPerPixel; }
  uint8_t* row(uint32_t y) { return pixels.data() + y * stride(); }
  const uint8_t* row(uint32_t y) const { return pixels.data() + y * stride(); }

  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> pixels;
};

}  // namespace quovix
