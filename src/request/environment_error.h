#pragma once

#include <string>
#include <utility>

namespace quovix {

/// A failure of start-up or of the browser environment of one request.
struct EnvironmentError {
  enum Kind {
    CouldNotCreateTemporaryDirectory,
    CouldNotInitializeBrowserSystem,
    CouldNotInitializeMediaSystem,
    CouldNotInitializeExecutorSystem,
    CouldNotBindToAddress,
    CouldNotCreateServerCache,
    BrowserInitializationFailed,
    CouldNotInitializeEncoder,
    UnixSocketFileAlreadyExists,
    DevToolsRegistrationFailed,
    InitialDeviceMetricsFailed,
    UserAgentOverrideFailed,
    EmulateMediaOverrideFailed,
    TouchEmulationFailed,
    GeolocationOverrideFailed,
    TimezoneOverrideFailed,
    VisionDeficiencyOverrideFailed,
    CouldNotSetCookie,
    UrlBlockedByIpFilter,
    UrlBlockedByAdblock,
    DnsResolutionFailed,
    SitemapResolutionFailed,
    InvalidIpFilterConfiguration,
    CouldNotLoadBlocklist,
    CouldNotLoadAdblock,
    ProxyAuthRequiresProxyServer,
    InvalidProxyAuthFormat,
    InvalidLlmFormatModel,
    NavigatorInitializationFailed,
    HardwareConcurrencyOverrideFailed,
    DeviceOverrideRegistrationFailed,
    RenderBufferTooLarge,
    DownloadTooLarge,
  };

  EnvironmentError(Kind kind, std::string reason = {}) : kind(kind), reason(std::move(reason)) {}

  Kind kind;
  /// Only for `SitemapResolutionFailed`, `CouldNotLoadBlocklist`, `CouldNotLoadAdblock` and
  /// `DownloadTooLarge`.
  std::string reason;

  bool operator==(const EnvironmentError&) const = default;
};

std::string to_string(const EnvironmentError& error);

}  // namespace quovix
