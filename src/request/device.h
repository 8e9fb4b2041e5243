#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "request/argument_error.h"

namespace quovix {

enum class DeviceFormFactor { Desktop, Phone, Tablet };

/// A named bundle of emulation settings. An absent value overrides nothing.
struct Device {
  std::string id;
  std::string name;
  uint32_t width = 0;  ///< CSS pixels, like the height.
  uint32_t height = 0;
  double device_scale_factor = 1;
  std::string user_agent;
  std::optional<std::string> platform;
  bool emulate_mobile = false;
  std::optional<uint32_t> touch_points;
  std::optional<std::string> release_date;  ///< ISO 8601.
  DeviceFormFactor form_factor = DeviceFormFactor::Desktop;
  std::optional<bool> has_bluetooth;
  std::optional<bool> has_usb;
  std::optional<bool> has_serial;
  std::optional<uint32_t> device_memory;  ///< Gigabytes; 0 makes it undefined in the page.
  std::optional<uint32_t> hardware_concurrency;
  std::optional<std::string> gpu_vendor;
  std::optional<std::string> gpu_renderer;
};

/// The id of the preset in force when none is named.
inline constexpr std::string_view kDefaultDevice = "Default";

/// The preset with exactly this id, or `UnknownDevice`. Presets live as long as the process.
Checked<const Device*> get_device(std::string_view id);
const Device& default_device();

/// The catalogue for people and for programs, both sorted by id.
std::string format_device_list();
std::string format_device_list_json();

}  // namespace quovix
