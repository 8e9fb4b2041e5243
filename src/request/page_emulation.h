#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "request/choices.h"
#include "request/geo_uri.h"

namespace quovix {

/// What a page is told of its reader and of the machine it runs on, beside its window and its
/// agent. A caller's options and the render that they make hold these alike, each named after
/// its option, so that one passes them to the other whole.
struct PageEmulation {
  std::optional<std::string> accept_language;  ///< A render also sends it as a header.
  std::optional<std::string> platform;
  std::optional<std::string> emulate_media;
  bool emulate_dark_mode = false;
  std::optional<uint32_t> emulate_touch_points;
  std::optional<GeoUri> emulate_geolocation;
  std::optional<std::string> emulate_timezone;
  std::optional<VisionDeficiency> emulate_vision_deficiency;
  bool emulate_disable_bluetooth = false;
  bool emulate_disable_usb = false;
  bool emulate_disable_serial = false;
  std::optional<uint32_t> emulate_memory;  ///< Gigabytes; 0 makes it undefined.
  std::optional<uint32_t> emulate_hardware_concurrency;
  std::optional<std::string> emulate_gpu_vendor;
  std::optional<std::string> emulate_gpu_renderer;
};

}  // namespace quovix
