#include "page/emulation.h"

#include "base/json.h"
#include "base/log.h"
#include "base/product.h"
#include "page/scripts/dark_mode.js.h"
#include "page/scripts/device_overrides.js.h"
#include "page/scripts/remove_modals.js.h"
#include "web/cookie.h"

namespace quovix {
namespace {

constexpr auto kStepTimeout = 10s;
constexpr const char* kUnmaskedVendor = "37445";    // 0x9245
constexpr const char* kUnmaskedRenderer = "37446";  // 0x9246

struct Step {
  const char* method;
  Json params;
  std::string_view name;
  EnvironmentError::Kind error;
};

/// Browsers report only these amounts.
Json device_memory(uint32_t gigabytes) {
  if (gigabytes == 0) return nullptr;
  if (gigabytes <= 2) return gigabytes;
  return gigabytes <= 5 ? 4 : 8;
}

std::optional<std::string> build_navigator_override_script(const RenderRequest& request) {
  auto properties = Json::object();
  if (request.emulate_disable_bluetooth) properties["bluetooth"] = nullptr;
  if (request.emulate_disable_usb) properties["usb"] = nullptr;
  if (request.emulate_disable_serial) properties["serial"] = nullptr;
  if (request.emulate_memory) properties["deviceMemory"] = device_memory(*request.emulate_memory);
  auto gpu = Json::object();
  if (request.emulate_gpu_vendor) gpu[kUnmaskedVendor] = *request.emulate_gpu_vendor;
  if (request.emulate_gpu_renderer) gpu[kUnmaskedRenderer] = *request.emulate_gpu_renderer;
  if (properties.empty() && gpu.empty()) return std::nullopt;
  return call_script(embedded::device_overrides_js, Json::array({properties, gpu}));
}

Json geolocation(const GeoUri& geo) {
  Json params{{"latitude", geo.latitude},
              {"longitude", geo.longitude},
              {"accuracy", geo.uncertainty.value_or(1)}};
  if (geo.altitude) params["altitude"] = *geo.altitude;
  return params;
}

Json user_agent(const RenderRequest& request) {
  Json params{{"userAgent", request.user_agent}};
  if (request.accept_language) params["acceptLanguage"] = *request.accept_language;
  if (request.platform) params["platform"] = *request.platform;
  return params;
}

Json media(const RenderRequest& request) {
  auto params = Json::object();
  if (request.emulate_media) params["media"] = *request.emulate_media;
  if (request.emulate_dark_mode)
    params["features"].push_back({{"name", "prefers-color-scheme"}, {"value", "dark"}});
  return params;
}

Step script_step(std::string source) {
  return {"Page.addScriptToEvaluateOnNewDocument",
          {{"source", std::move(source)}},
          "Device override registration",
          EnvironmentError::DeviceOverrideRegistrationFailed};
}

std::vector<Step> steps_for(const RenderRequest& request) {
  using enum EnvironmentError::Kind;
  std::vector<Step> steps;
  if (request.emulate_touch_points)
    steps.push_back({"Emulation.setTouchEmulationEnabled",
                     {{"enabled", true}, {"maxTouchPoints", *request.emulate_touch_points}},
                     "Touch emulation override",
                     TouchEmulationFailed});
  if (request.emulate_geolocation)
    steps.push_back({"Emulation.setGeolocationOverride", geolocation(*request.emulate_geolocation),
                     "Geolocation override", GeolocationOverrideFailed});
  if (request.emulate_timezone)
    steps.push_back({"Emulation.setTimezoneOverride",
                     {{"timezoneId", *request.emulate_timezone}},
                     "Timezone override",
                     TimezoneOverrideFailed});
  if (request.emulate_vision_deficiency)
    steps.push_back({"Emulation.setEmulatedVisionDeficiency",
                     {{"type", to_string(*request.emulate_vision_deficiency)}},
                     "Vision deficiency emulation",
                     VisionDeficiencyOverrideFailed});
  steps.push_back({"Emulation.setUserAgentOverride", user_agent(request), "User agent override",
                   UserAgentOverrideFailed});
  if (request.emulate_media || request.emulate_dark_mode)
    steps.push_back({"Emulation.setEmulatedMedia", media(request), "Emulated media override",
                     EmulateMediaOverrideFailed});
  if (request.emulate_dark_mode) {
    steps.push_back({"Emulation.setDefaultBackgroundColorOverride",
                     {{"color", {{"r", 0}, {"g", 0}, {"b", 0}}}},
                     "Emulated media override",
                     EmulateMediaOverrideFailed});
    steps.push_back(script_step(call_script(embedded::dark_mode_js, Json::array())));
  }
  if (request.emulate_hardware_concurrency)
    steps.push_back({"Emulation.setHardwareConcurrencyOverride",
                     {{"hardwareConcurrency", *request.emulate_hardware_concurrency}},
                     "Hardware concurrency override",
                     HardwareConcurrencyOverrideFailed});
  if (auto script = build_navigator_override_script(request))
    steps.push_back(script_step(std::move(*script)));
  if (request.remove_modals)
    steps.push_back(script_step(call_script(embedded::remove_modals_js, Json::array())));
  return steps;
}

Json cookie_params(const Cookie& cookie, const std::string& url) {
  Json params{{"name", cookie.name},
              {"value", cookie.value},
              {"url", url},
              {"secure", cookie.secure},
              {"httpOnly", cookie.http_only}};
  // Without the dot Chromium would keep the cookie from sub-domains.
  if (cookie.domain) params["domain"] = "." + *cookie.domain;
  if (cookie.path) params["path"] = *cookie.path;
  if (cookie.same_site) params["sameSite"] = to_string(*cookie.same_site);
  if (cookie.expires) params["expires"] = *cookie.expires;
  return params;
}

}  // namespace

Task<Result<void, EnvironmentError>> set_initial_browser_emulation(CdpOperations& page,
                                                                   const RenderRequest& request) {
  for (auto& step : steps_for(request)) {
    auto reply = co_await page.execute_dev_tools_method(step.method, step.params, kStepTimeout);
    if (reply) continue;
    log::error("{} failed: {}", step.name, reply.error());
    co_return std::unexpected(step.error);
  }
  co_return kOk;
}

Task<Result<void, EnvironmentError>> set_cookies(CdpOperations& page,
                                                 const RenderRequest& request) {
  for (const auto& text : request.cookies) {
    auto cookie = parse_cookie(text);
    if (!cookie) {
      log::error("Failed to parse cookie '{}': {}", kFiltered, cookie.error());
      co_return std::unexpected(EnvironmentError::CouldNotSetCookie);
    }
    log::info("Setting cookie {}={} for url {}", cookie->name, kFiltered, request.url);
    auto reply = co_await page.execute_dev_tools_method(
        "Network.setCookie", cookie_params(*cookie, request.url), kStepTimeout);
    if (reply && member(*reply, "success") != false) continue;
    log::error("The browser refused the cookie {}", cookie->name);
    co_return std::unexpected(EnvironmentError::CouldNotSetCookie);
  }
  co_return kOk;
}

}  // namespace quovix
