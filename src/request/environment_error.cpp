#include "request/environment_error.h"

namespace quovix {

std::string to_string(const EnvironmentError& error) {
  using enum EnvironmentError::Kind;
  switch (error.kind) {
    case LibraryLoaderCouldNotDetectExecutable:
      return "Library loader could not detect executable path";
    case LibraryLoaderCouldNotInitialize:
      return "Library loader coudl not initialize";
    case CouldNotParseCommandLineArguments:
      return "Could not parse command line arguments";
    case CouldNotExecuteBrowserProcess:
      return "Could not execute browser process";
    case CouldNotExecuteNonBrowserProcess:
      return "Could not execute non-browser process";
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
    case CouldNotInstallMetricsRecorder:
      return "Could not install Prometheus metrics recorder";
    case CouldNotSetupSignals:
      return "Could not setup signals";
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
    case CookieManagerNotAvailable:
      return "Cookie manager not available";
    case UrlBlockedByIpFilter:
      return "URL blocked by IP filter";
    case UrlBlockedByAdblock:
      return "URL blocked by adblock rules";
    case DnsResolutionFailed:
      return "DNS resolution failed for host";
    case SitemapResolutionFailed:
      return "Sitemap resolution failed: " + error.reason;
    case AXTreeCaptureFailed:
      return "Failed to capture accessibility tree";
    case LlmFormatterNotConfigured:
      return "LLM formatter not configured";
    case LlmFormattingFailed:
      return "LLM formatting request failed";
    case LlmValidationFailed:
      return "LLM output validation failed";
    case InvalidIpFilterConfiguration:
      return "Invalid IP filter configuration";
    case CouldNotLoadBlocklist:
      return error.reason;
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
    case FormatterThreadFailed:
      return "Failed to spawn formatter thread";
    case HardwareConcurrencyOverrideFailed:
      return "Failed to set hardware concurrency override";
    case DeviceOverrideRegistrationFailed:
      return "Failed to register device override script";
    case VideoNotStarted:
      return "Video recording not started";
    case RenderBufferTooLarge:
      return "Render buffer dimensions are too large";
  }
  std::unreachable();
}

}  // namespace quovix
