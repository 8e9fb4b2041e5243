#pragma once

#include <cstdint>
#include <string>

#include "base/format.h"

namespace quovix {

/// An element's box as the page measured it, with the scale factor in force at the time.
struct BoundingBox {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  double device_scale_factor = 1;

  bool operator==(const BoundingBox&) const = default;
};

struct CssBoundingBox {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;

  bool operator==(const CssBoundingBox&) const = default;
};

struct CssCoordinate {
  int32_t x = 0;
  int32_t y = 0;
};

struct DeviceCoordinate {
  int32_t x = 0;
  int32_t y = 0;
};

inline std::string to_string(CssCoordinate point) {
  return fmt::format("(CSS: {},{})", point.x, point.y);
}

inline std::string to_string(DeviceCoordinate point) {
  return fmt::format("(DEVICE: {},{})", point.x, point.y);
}

}  // namespace quovix
