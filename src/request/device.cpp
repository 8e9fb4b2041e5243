/*
 * Serves the device presets by id and as printed lists. All lookups and listings go through one
 * sorted catalogue, built from `all_devices` on first use and never changed afterwards, which is
 * what lets `get_device` hand out plain pointers into it.
 */
#include "request/device.h"

#include <algorithm>
#include <utility>

#include "base/json.h"
#include "base/number.h"
#include "request/device_database.h"

namespace quovix {
namespace {

const std::vector<Device>& catalogue() {
  static const auto devices = [] {
    auto all = all_devices();
    std::ranges::sort(all, {}, &Device::id);
    return all;
  }();
  return devices;
}

// Settings that a preset leaves open are written as null, so each object has the same keys.
Json device_json(const Device& device) {
  // Indexed by the enumerator's value, so the order must follow `DeviceFormFactor`.
  constexpr std::string_view kFormFactors[] = {"Desktop", "Phone", "Tablet"};
  return {
      {"id", device.id},
      {"name", device.name},
      {"width", device.width},
      {"height", device.height},
      {"device_scale_factor", device.device_scale_factor},
      {"user_agent", device.user_agent},
      {"platform", json_or_null(device.platform)},
      {"emulate_mobile", device.emulate_mobile},
      {"touch_points", json_or_null(device.touch_points)},
      {"release_date", json_or_null(device.release_date)},
      {"form_factor", kFormFactors[std::to_underlying(device.form_factor)]},
      {"has_bluetooth", json_or_null(device.has_bluetooth)},
      {"has_usb", json_or_null(device.has_usb)},
      {"has_serial", json_or_null(device.has_serial)},
      {"device_memory", json_or_null(device.device_memory)},
      {"hardware_concurrency", json_or_null(device.hardware_concurrency)},
      {"gpu_vendor", json_or_null(device.gpu_vendor)},
      {"gpu_renderer", json_or_null(device.gpu_renderer)},
  };
}

}  // namespace

// The comparison is exact, including case: "iphone12" does not find "iPhone12".
Checked<const Device*> get_device(std::string_view id) {
  const auto found = std::ranges::find(catalogue(), id, &Device::id);
  if (found == catalogue().end()) return refuse(ArgumentError::UnknownDevice, id);
  return &*found;
}

// Dereferences without a check, so the table must keep an entry whose id is `kDefaultDevice`.
const Device& default_device() { return **get_device(kDefaultDevice); }

std::string format_device_list() {
  std::string text = "Available devices:\n\n";
  for (const auto& device : catalogue()) {
    // A preset of 390 by 844 reads "390x844", followed by its scale and, for phones and tablets,
    // "(mobile)".
    text += fmt::format("  {} - {}x{} @ {}x{}\n", device.id, device.width, device.height,
                        format_number(device.device_scale_factor),
                        device.emulate_mobile ? " (mobile)" : "");
  }
  return text;
}

std::string format_device_list_json() {
  auto list = Json::array();
  for (const auto& device : catalogue()) list.push_back(device_json(device));
  return dump_json_pretty(list);
}

}  // namespace quovix
