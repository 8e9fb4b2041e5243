/*
 * Builds the table of device presets from a few layers of helpers. `preset` copies what each
 * device has, `desktop` and `handheld` add what separates the two kinds, and `iphone`, `ipad` and
 * `android` fix the values that a family shares, so a table row states only what differs. A value
 * left out of a row stays absent in the `Device` and overrides nothing, which is not the same as
 * false or 0. Rows use positional braces, so the field order of the small structs is part of the
 * table's meaning.
 */
#include "request/device_database.h"

#include "base/product.h"

namespace quovix {
namespace {

using enum DeviceFormFactor;

// The Chrome and Edge strings carry major version 151, the same Chromium major that
// `default_user_agent` names, so raising it means editing each of them. The zeros after it are how
// Chrome itself reports a reduced version.
constexpr std::string_view kWindowsChrome =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/151.0.0.0 Safari/537.36";
// The version stands twice, after "rv:" and after "Firefox/", and the two have to agree. The same
// holds for the Mac and Linux strings.
constexpr std::string_view kWindowsFirefox =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:146.0) Gecko/20100101 Firefox/146.0";
// The Windows Chrome string with an "Edg/" token added, which is what tells the two browsers
// apart. Both version numbers move together.
constexpr std::string_view kWindowsEdge =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/151.0.0.0 Safari/537.36 Edg/151.0.0.0";
// Also used by the iPad presets, because Safari on iPadOS presents itself as a Mac by default. An
// edit here therefore changes tablets as well as the desktop preset.
constexpr std::string_view kMacSafari =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) "
    "Version/26.0 Safari/605.1.15";
constexpr std::string_view kMacChrome =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/151.0.0.0 Safari/537.36";
// Firefox writes the system version with a dot and no patch number, "10.15", where Safari and
// Chrome write "10_15_7".
constexpr std::string_view kMacFirefox =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10.15; rv:146.0) Gecko/20100101 Firefox/146.0";
constexpr std::string_view kLinuxChrome =
    "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/151.0.0.0 "
    "Safari/537.36";
constexpr std::string_view kLinuxFirefox =
    "Mozilla/5.0 (X11; Linux x86_64; rv:146.0) Gecko/20100101 Firefox/146.0";
// Shared by all iPhone presets, so they differ in screen and release date but not in this string.
// The system version lags behind "Version/26.0" because Safari 26 reports a frozen one.
constexpr std::string_view kIphoneSafari =
    "Mozilla/5.0 (iPhone; CPU iPhone OS 18_6 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like "
    "Gecko) Version/26.0 Mobile/15E148 Safari/604.1";
// "Android 10; K" is the fixed text that Chrome sends in place of the real system version and
// model, so a Galaxy and a Pixel preset share the string.
constexpr std::string_view kAndroidPhoneChrome =
    "Mozilla/5.0 (Linux; Android 10; K) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/151.0.0.0 "
    "Mobile Safari/537.36";
// Differs from the phone string only in lacking "Mobile", the token by which sites commonly tell
// phones from tablets.
constexpr std::string_view kAndroidTabletChrome =
    "Mozilla/5.0 (Linux; Android 10; K) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/151.0.0.0 "
    "Safari/537.36";

// Size in CSS pixels, then device pixels per CSS pixel: {390, 844, 3} stands for a panel of 1170
// by 2532 device pixels.
struct Screen {
  uint32_t width;
  uint32_t height;
  double scale;
};

// Each flag has three states. {} leaves all three unset, so nothing is overridden, while {false,
// false, false} states that the interfaces are missing. The order is Bluetooth, USB, serial.
struct Interfaces {
  std::optional<bool> bluetooth;
  std::optional<bool> usb;
  std::optional<bool> serial;
};

// Trailing members may be left out: {8, 16} sets memory and cores and leaves both GPU strings
// absent. A memory of 0 is a real setting, not a gap, and makes the value undefined in the page.
struct Hardware {
  std::optional<uint32_t> memory;
  std::optional<uint32_t> cores;
  std::optional<std::string> gpu_vendor;
  std::optional<std::string> gpu_renderer;
};

// Fills the fields common to all devices. The user agent is still empty, the platform absent and
// the form factor `Desktop`, so the result is not a complete preset until `desktop` or `handheld`
// has finished it.
Device preset(std::string_view id, std::string_view name, Screen screen, Interfaces interfaces,
              const Hardware& hardware) {
  Device device;
  // The views are copied into owned strings, so an argument needs to live only for the duration of
  // the call.
  device.id = id;
  device.name = name;
  device.width = screen.width;
  device.height = screen.height;
  device.device_scale_factor = screen.scale;
  device.has_bluetooth = interfaces.bluetooth;
  device.has_usb = interfaces.usb;
  device.has_serial = interfaces.serial;
  device.device_memory = hardware.memory;
  device.hardware_concurrency = hardware.cores;
  device.gpu_vendor = hardware.gpu_vendor;
  device.gpu_renderer = hardware.gpu_renderer;
  return device;
}

// Leaves `emulate_mobile` false, the form factor at its default, and touch points and release date
// absent; the last two therefore appear as null in the JSON list.
Device desktop(std::string_view id, std::string_view name, std::string_view user_agent,
               std::string_view platform, Interfaces interfaces, const Hardware& hardware) {
  // Desktops in the table share one screen, 1920 by 1080 at scale 1. One with another size would
  // need a parameter here.
  Device device = preset(id, name, {1920, 1080, 1}, interfaces, hardware);
  // Copies the text, which the default preset relies on: its user agent is a temporary string made
  // in the table row.
  device.user_agent = user_agent;
  device.platform = platform;
  return device;
}

// Takes the half-built device by value, amends that copy and returns it, so it can wrap a call to
// `preset` directly.
Device handheld(Device device, DeviceFormFactor form_factor, std::string_view user_agent,
                std::string_view platform, uint32_t touch_points, std::string_view released) {
  device.form_factor = form_factor;
  device.user_agent = user_agent;
  device.platform = platform;
  // Set for tablets as well as phones; `form_factor` is what keeps the two apart.
  device.emulate_mobile = true;
  device.touch_points = touch_points;
  device.release_date = released;
  return device;
}

// Fixes everything but names, screen and release date. "iPhone12" with {390, 844, 3} becomes a
// phone with 5 touch points, 6 cores, Bluetooth but neither USB nor serial, and the shared Safari
// user agent.
Device iphone(std::string_view id, std::string_view name, Screen screen,
              std::string_view released) {
  // The leading 0 in the hardware hides the memory size from the page, in line with Safari, which
  // does not offer that property.
  return handheld(preset(id, name, screen, {true, false, false}, {0, 6, "Apple GPU", "Apple GPU"}),
                  Phone, kIphoneSafari, "iPhone", 5, released);
}

// Touch points and cores are parameters because the models differ: 11 points and 6 cores for
// "iPad10", 11 and 8 for "iPadAir11M3", 16 and 8 for "iPadPro11".
Device ipad(std::string_view id, std::string_view name, Screen screen, uint32_t touch_points,
            uint32_t cores, std::string_view released) {
  // The platform says "iPad" although the user agent is the Mac one. Unlike the iPhones, these
  // presets report USB.
  return handheld(
      preset(id, name, screen, {true, true, false}, {0, cores, "Apple GPU", "Apple GPU"}), Tablet,
      kMacSafari, "iPad", touch_points, released);
}

// Touch points are fixed at 10. The default platform is the one for newer devices; the older rows,
// such as "GalaxyS3" and "GalaxyNote3", pass "Linux armv7l" instead.
Device android(std::string_view id, std::string_view name, Screen screen,
               DeviceFormFactor form_factor, const Hardware& hardware, std::string_view released,
               std::string_view platform = "Linux armv8l") {
  // Decides two things at once, USB and the user agent. Any form factor other than `Tablet` gets
  // the phone's string, so pass only `Phone` or `Tablet`.
  const bool tablet = form_factor == Tablet;
  return handheld(preset(id, name, screen, {true, tablet, false}, hardware), form_factor,
                  tablet ? kAndroidTabletChrome : kAndroidPhoneChrome, platform, 10, released);
}

// Names the product itself instead of posing as a stock browser. It returns an owned string, since
// the version and homepage are filled in at run time.
std::string default_user_agent() {
  // The product version follows `kVersion`, but the CEF and Chromium versions are literal text and
  // must be edited by hand when the engine changes.
  return fmt::format(
      "Mozilla/5.0 (compatible; quovix/{}; +{}/useragent.html) "
      "CEF/151.3.16+gbe1e15d+chromium-151.0.7922.109",
      kVersion, kHomepage);
}

}  // namespace

std::vector<Device> all_devices() {
  // The GPU vendor and renderer strings are shared by the desktop rows that claim Intel graphics,
  // so those rows stay alike.
  const std::string intel = "Google Inc. (Intel)";
  // Follows the form in which ANGLE describes itself to WebGL, with vendor, renderer and shader
  // models inside one pair of brackets.
  const std::string uhd_620 = "ANGLE (Intel, Intel(R) UHD Graphics 620 Direct3D11 vs_5_0 ps_5_0)";
  // The first row must stay, because `default_device` looks it up without a check. Its two empty
  // braces leave interfaces and hardware as the browser has them, though screen, user agent and
  // platform are still set. To add a device, use its family's helper and give the screen in CSS
  // pixels: "Pixel2" is {411, 731, 2.625}, not the panel's own resolution. The Firefox rows stop
  // after the core count, so they override no GPU strings.
  return {
      desktop(kDefaultDevice, "Default", default_user_agent(), "MacIntel", {}, {}),
      desktop("DesktopWindowsChrome", "Desktop Windows Chrome", kWindowsChrome, "Win32",
              {true, true, true}, {8, 16, intel, uhd_620}),
      desktop("DesktopWindowsFirefox", "Desktop Windows Firefox", kWindowsFirefox, "Win32",
              {false, false, false}, {8, 16}),
      desktop("DesktopWindowsEdge", "Desktop Windows Edge", kWindowsEdge, "Win32",
              {true, true, true}, {8, 16, intel, uhd_620}),
      desktop("DesktopMacSafari", "Desktop Mac Safari", kMacSafari, "MacIntel",
              {true, false, false}, {8, 12, "Apple", "Apple GPU"}),
      desktop("DesktopMacChrome", "Desktop Mac Chrome", kMacChrome, "MacIntel", {true, true, true},
              {8, 12, "Apple", "Apple GPU"}),
      desktop("DesktopMacFirefox", "Desktop Mac Firefox", kMacFirefox, "MacIntel",
              {false, false, false}, {8, 12}),
      desktop("DesktopLinuxChrome", "Desktop Linux Chrome", kLinuxChrome, "Linux x86_64",
              {true, true, true}, {8, 16, intel, uhd_620}),
      desktop("DesktopLinuxFirefox", "Desktop Linux Firefox", kLinuxFirefox, "Linux x86_64",
              {false, false, false}, {8, 16}),

      iphone("iPhoneSE2", "iPhone SE (2nd generation)", {375, 667, 2}, "2020-04-24"),
      iphone("iPhoneSE3", "iPhone SE (3rd generation)", {375, 667, 2}, "2022-03-18"),
      iphone("iPhone11", "iPhone 11", {414, 896, 2}, "2019-09-20"),
      iphone("iPhone11Pro", "iPhone 11 Pro", {375, 812, 3}, "2019-09-20"),
      iphone("iPhone11ProMax", "iPhone 11 Pro Max", {414, 896, 3}, "2019-09-20"),
      iphone("iPhone12Mini", "iPhone 12 mini", {375, 812, 3}, "2020-11-13"),
      iphone("iPhone12", "iPhone 12", {390, 844, 3}, "2020-10-23"),
      iphone("iPhone12Pro", "iPhone 12 Pro", {390, 844, 3}, "2020-10-23"),
      iphone("iPhone12ProMax", "iPhone 12 Pro Max", {428, 926, 3}, "2020-11-13"),
      iphone("iPhone13Mini", "iPhone 13 mini", {375, 812, 3}, "2021-09-24"),
      iphone("iPhone13", "iPhone 13", {390, 844, 3}, "2021-09-24"),
      iphone("iPhone13Pro", "iPhone 13 Pro", {390, 844, 3}, "2021-09-24"),
      iphone("iPhone13ProMax", "iPhone 13 Pro Max", {428, 926, 3}, "2021-09-24"),
      iphone("iPhone14", "iPhone 14", {390, 844, 3}, "2022-09-16"),
      iphone("iPhone14Plus", "iPhone 14 Plus", {428, 926, 3}, "2022-10-07"),
      iphone("iPhone14Pro", "iPhone 14 Pro", {393, 852, 3}, "2022-09-16"),
      iphone("iPhone14ProMax", "iPhone 14 Pro Max", {430, 932, 3}, "2022-09-16"),
      iphone("iPhone15", "iPhone 15", {393, 852, 3}, "2023-09-22"),
      iphone("iPhone15Plus", "iPhone 15 Plus", {430, 932, 3}, "2023-09-22"),
      iphone("iPhone15Pro", "iPhone 15 Pro", {393, 852, 3}, "2023-09-22"),
      iphone("iPhone15ProMax", "iPhone 15 Pro Max", {430, 932, 3}, "2023-09-22"),
      iphone("iPhone16", "iPhone 16", {393, 852, 3}, "2024-09-20"),
      iphone("iPhone16Plus", "iPhone 16 Plus", {430, 932, 3}, "2024-09-20"),
      iphone("iPhone16Pro", "iPhone 16 Pro", {402, 874, 3}, "2024-09-20"),
      iphone("iPhone16ProMax", "iPhone 16 Pro Max", {440, 956, 3}, "2024-09-20"),
      iphone("iPhone16e", "iPhone 16e", {390, 844, 3}, "2025-02-28"),
      iphone("iPhone17e", "iPhone 17e", {390, 844, 3}, "2026-02-25"),
      iphone("iPhone17", "iPhone 17", {402, 874, 3}, "2025-09-19"),
      iphone("iPhoneAir", "iPhone Air", {420, 912, 3}, "2025-09-19"),
      iphone("iPhone17Pro", "iPhone 17 Pro", {402, 874, 3}, "2025-09-19"),
      iphone("iPhone17ProMax", "iPhone 17 Pro Max", {440, 956, 3}, "2025-09-19"),

      ipad("iPad9", "iPad (9th generation)", {810, 1080, 2}, 11, 6, "2021-09-24"),
      ipad("iPad10", "iPad (10th generation)", {820, 1180, 2}, 11, 6, "2022-10-26"),
      ipad("iPadMini", "iPad mini (6th generation)", {744, 1133, 2}, 11, 6, "2021-09-24"),
      ipad("iPadAir", "iPad Air (5th generation)", {820, 1180, 2}, 11, 6, "2022-03-18"),
      ipad("iPadAir11", "iPad Air 11-inch (M2)", {820, 1180, 2}, 11, 6, "2024-05-15"),
      ipad("iPadAir13", "iPad Air 13-inch (M2)", {1024, 1366, 2}, 11, 6, "2024-05-15"),
      ipad("iPadAir11M3", "iPad Air 11-inch (M3)", {820, 1180, 2}, 11, 8, "2025-03-12"),
      ipad("iPadAir13M3", "iPad Air 13-inch (M3)", {1024, 1366, 2}, 11, 8, "2025-03-12"),
      ipad("iPadPro11", "iPad Pro 11-inch (M4)", {834, 1210, 2}, 16, 8, "2024-05-15"),
      ipad("iPadPro13", "iPad Pro 13-inch (M4)", {1032, 1376, 2}, 16, 8, "2024-05-15"),

      android("GalaxyS3", "Samsung Galaxy S III", {360, 640, 2}, Phone,
              {2, 4, "Qualcomm", "Adreno (TM) 320"}, "2012-05-29", "Linux armv7l"),
      android("GalaxyS5", "Samsung Galaxy S5", {360, 640, 3}, Phone,
              {2, 4, "Qualcomm", "Adreno (TM) 320"}, "2014-04-11", "Linux armv7l"),
      android("GalaxyS8", "Samsung Galaxy S8", {360, 740, 3}, Phone,
              {4, 8, "Qualcomm", "Adreno (TM) 540"}, "2017-04-21"),
      android("GalaxyS9Plus", "Samsung Galaxy S9+", {320, 658, 4.5}, Phone,
              {4, 8, "Qualcomm", "Adreno (TM) 540"}, "2018-03-16"),
      android("GalaxyS10", "Samsung Galaxy S10", {360, 760, 4}, Phone,
              {8, 8, "Qualcomm", "Adreno (TM) 640"}, "2019-03-08"),
      android("GalaxyS20", "Samsung Galaxy S20", {360, 800, 4}, Phone,
              {8, 8, "Qualcomm", "Adreno (TM) 650"}, "2020-03-06"),
      android("GalaxyS21", "Samsung Galaxy S21", {360, 800, 3}, Phone,
              {8, 8, "Qualcomm", "Adreno (TM) 650"}, "2021-01-29"),
      android("GalaxyS22", "Samsung Galaxy S22", {360, 780, 3}, Phone,
              {8, 8, "Qualcomm", "Adreno (TM) 730"}, "2022-02-25"),
      android("GalaxyS23", "Samsung Galaxy S23", {360, 780, 3}, Phone,
              {8, 8, "Qualcomm", "Adreno (TM) 740"}, "2023-02-17"),
      android("GalaxyS24", "Samsung Galaxy S24", {360, 780, 3}, Phone,
              {8, 8, "Qualcomm", "Adreno (TM) 750"}, "2024-01-31"),
      android("GalaxyS25", "Samsung Galaxy S25", {360, 780, 3}, Phone,
              {8, 8, "Qualcomm", "Adreno (TM) 830"}, "2025-02-03"),
      android("GalaxyS25Ultra", "Samsung Galaxy S25 Ultra", {412, 891, 3.5}, Phone,
              {8, 8, "Qualcomm", "Adreno (TM) 830"}, "2025-02-07"),
      android("GalaxyS26Ultra", "Samsung Galaxy S26 Ultra", {412, 891, 3.5}, Phone,
              {8, 8, "Qualcomm", "Adreno (TM) 840"}, "2026-03-11"),
      android("GalaxyA55", "Samsung Galaxy A55", {480, 1040, 2.25}, Phone,
              {8, 8, "Samsung", "Mali-G68"}, "2024-03-11"),
      android("GalaxyNote2", "Samsung Galaxy Note II", {360, 640, 2}, Phone,
              {2, 4, "Qualcomm", "Adreno (TM) 320"}, "2012-10-24", "Linux armv7l"),
      android("GalaxyNote3", "Samsung Galaxy Note 3", {360, 640, 3}, Phone,
              {4, 4, "Qualcomm", "Adreno (TM) 330"}, "2013-09-25", "Linux armv7l"),
      android("GalaxyTabS4", "Samsung Galaxy Tab S4", {712, 1138, 2.25}, Tablet,
              {4, 8, "Qualcomm", "Adreno (TM) 630"}, "2018-08-10"),
      android("GalaxyTabS9", "Samsung Galaxy Tab S9", {640, 1024, 2.5}, Tablet,
              {8, 8, "Qualcomm", "Adreno (TM) 740"}, "2023-07-26"),
      android("GalaxyTabS10Ultra", "Samsung Galaxy Tab S10 Ultra", {924, 1480, 2}, Tablet,
              {8, 8, "ARM", "Mali-G720-Immortalis MC12"}, "2024-10-03"),
      android("GalaxyTabS11Ultra", "Samsung Galaxy Tab S11 Ultra", {924, 1480, 2}, Tablet,
              {8, 8, "ARM", "Mali-G925-Immortalis MC12"}, "2025-09-04"),
      android("Pixel2", "Google Pixel 2", {411, 731, 2.625}, Phone,
              {4, 8, "Qualcomm", "Adreno (TM) 540"}, "2017-10-19"),
      android("Pixel2XL", "Google Pixel 2 XL", {411, 823, 3.5}, Phone,
              {4, 8, "Qualcomm", "Adreno (TM) 540"}, "2017-10-19"),
      android("Pixel3", "Google Pixel 3", {393, 786, 2.75}, Phone,
              {4, 8, "Qualcomm", "Adreno (TM) 630"}, "2018-10-18"),
      android("Pixel4", "Google Pixel 4", {353, 745, 3}, Phone,
              {8, 8, "Qualcomm", "Adreno (TM) 640"}, "2019-10-24"),
      android("Pixel4a5G", "Google Pixel 4a (5G)", {412, 765, 2.63}, Phone,
              {8, 8, "Qualcomm", "Adreno (TM) 620"}, "2020-11-05"),
      android("Pixel5", "Google Pixel 5", {393, 727, 2.75}, Phone,
              {8, 8, "Qualcomm", "Adreno (TM) 620"}, "2020-10-15"),
      android("Pixel6", "Google Pixel 6", {412, 915, 2.625}, Phone, {8, 8, "Google", "Mali-G78"},
              "2021-10-28"),
      android("Pixel6Pro", "Google Pixel 6 Pro", {412, 892, 3.5}, Phone,
              {8, 8, "Google", "Mali-G78"}, "2021-10-28"),
      android("Pixel7", "Google Pixel 7", {412, 915, 2.625}, Phone, {8, 8, "Google", "Mali-G710"},
              "2022-10-13"),
      android("Pixel7Pro", "Google Pixel 7 Pro", {412, 892, 3.5}, Phone,
              {8, 8, "Google", "Mali-G710"}, "2022-10-13"),
      android("Pixel8", "Google Pixel 8", {412, 915, 2.625}, Phone, {8, 8, "Google", "Mali-G715"},
              "2023-10-12"),
      android("Pixel8Pro", "Google Pixel 8 Pro", {448, 998, 3}, Phone,
              {8, 8, "Google", "Mali-G715"}, "2023-10-12"),
      android("Pixel9", "Google Pixel 9", {412, 915, 2.625}, Phone,
              {8, 8, "Qualcomm", "Adreno (TM) 735"}, "2024-08-22"),
      android("Pixel9Pro", "Google Pixel 9 Pro", {427, 952, 3}, Phone,
              {8, 8, "Qualcomm", "Adreno (TM) 735"}, "2024-08-22"),
      android("Pixel9ProXL", "Google Pixel 9 Pro XL", {448, 997, 3}, Phone,
              {8, 8, "Qualcomm", "Adreno (TM) 735"}, "2024-08-22"),
      android("Pixel10", "Google Pixel 10", {412, 923, 2.625}, Phone,
              {8, 8, "Qualcomm", "Adreno (TM) 735"}, "2025-08-28"),
      android("Pixel10Pro", "Google Pixel 10 Pro", {427, 952, 3}, Phone,
              {8, 8, "Qualcomm", "Adreno (TM) 735"}, "2025-08-28"),
      android("Pixel10ProXL", "Google Pixel 10 Pro XL", {448, 997, 3}, Phone,
              {8, 8, "Qualcomm", "Adreno (TM) 735"}, "2025-08-28"),
  };
}

}  // namespace quovix
