/*
 * Fills gaps in a caller's options from a device preset: an option changes only while it is absent
 * or false, so a value already present wins, even an optional 0.
 */
#include "request/render_options.h"

namespace quovix {

void RenderOptions::apply_device(const Device& preset) {
  const auto fill = [](auto& option, const auto& value) {
    if (!option) option = value;
  };
  fill(browser_width, preset.width);
  fill(browser_height, preset.height);
  fill(device_scale_factor, preset.device_scale_factor);
  fill(user_agent, preset.user_agent);
  fill(platform, preset.platform);
  fill(emulate_mobile_device, preset.emulate_mobile);
  fill(emulate_touch_points, preset.touch_points);
  // The preset says what the device has, so false there turns the disabling option on.
  fill(emulate_disable_bluetooth, preset.has_bluetooth == false);
  fill(emulate_disable_usb, preset.has_usb == false);
  fill(emulate_disable_serial, preset.has_serial == false);
  fill(emulate_memory, preset.device_memory);
  fill(emulate_hardware_concurrency, preset.hardware_concurrency);
  fill(emulate_gpu_vendor, preset.gpu_vendor);
  fill(emulate_gpu_renderer, preset.gpu_renderer);
}

}  // namespace quovix
