#include "request/environment_error.h"

namespace quovix {

std::string to_string(const EnvironmentError& error) {
  using enum EnvironmentError::Kind;
  switch (error.kind) {
    case CouldNotCreateTemporaryDirectory:
      return "Could not create temporary directory";
    case CouldNotInitializeBrowserSystem:
      return "Could not initialize browser system";
    case CouldNotInitializeMediaSystem:
      return "Could not initialize media system";
    case CouldNotInitializeExecutorSystem:
      return "Could not initialize executor system";
    case CouldNotBindToAddress:
      return "Could not bind to server address";
    case CouldNotCreateServerCache:
      return "Could not create server cache";
    case BrowserInitializationFailed:
      return "Browser initialization failed";
    case CouldNotInitializeEncoder:
      return "Could not initialize encoder";
    case UnixSocketFileAlreadyExists:
      return "Unix socket file already exists";
    case DevToolsRegistrationFailed:
      return "Failed to setup dev tools registration";
    case InitialDeviceMetricsFailed:
      return "Failed to set initial device metrics";
    case UserAgentOverrideFailed:
      return "Failed to set user agent override";
    case EmulateMediaOverrideFailed:
      return "Failed to set emulated media type";
    case TouchEmulationFailed:
      return "Failed to set touch emulation";
    case GeolocationOverrideFailed:
      return "Failed to set geolocation override";
    case TimezoneOverrideFailed:
      return "Failed to set timezone override";
    case VisionDeficiencyOverrideFailed:
      return "Failed to set vision deficiency emulation";
    case CouldNotSetCookie:
      return "Could not set cookie";
    case UrlBlockedByIpFilter:
      return "URL blocked by IP filter";
    case UrlBlockedByAdblock:
      return "URL blocked by adblock rules";
    case DnsResolutionFailed:
      return "DNS resolution failed for host";
    case SitemapResolutionFailed:
      return "Sitemap resolution failed: " + error.reason;
    case InvalidIpFilterConfiguration:
      return "Invalid IP filter configuration";
    case CouldNotLoadBlocklist:
    case CouldNotLoadAdblock:
      return error.reason;
    case ProxyAuthRequiresProxyServer:
      return "--proxy-auth requires --proxy-server to be specified";
    case InvalidProxyAuthFormat:
      return "Invalid --proxy-auth format (expected 'username:password')";
    case InvalidLlmFormatModel:
      return "Invalid LLM format model";
    case NavigatorInitializationFailed:
      return "Navigator initialization failed";
    case HardwareConcurrencyOverrideFailed:
      return "Failed to set hardware concurrency override";
    case DeviceOverrideRegistrationFailed:
      return "Failed to register device override script";
    case RenderBufferTooLarge:
      return "Render buffer dimensions are too large";
    case DownloadTooLarge:
      return error.reason;
  }
  std::unreachable();
}

}  // namespace quovix
