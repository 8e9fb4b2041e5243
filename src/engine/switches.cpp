#include "engine/switches.h"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <unistd.h>

#include <string_view>

namespace quovix::engine {
namespace {

// They make Chromium quiet, free of background services and the same on every machine.
constexpr std::string_view kFixedSwitches[] = {
    "no-startup-window",
    "hide-scrollbars",
    "noerrdialogs",
    "hide-crash-restore-bubble",
    "use-mock-keychain",
    "disable-plugins",
    "no-first-run",
    "no-default-browser-check",
    "disable-background-networking",
    "disable-breakpad",
    "disable-extensions",
    "disable-sync",
    "disable-external-intent-requests",
    "use-fake-device-for-media-stream",
    "use-fake-ui-for-media-stream",
    "disk-cache-size=0",
    "media-cache-size=0",
    "disable-notifications",
    "disable-component-update",
    "disable-domain-reliability",
    "disable-crash-reporter",
    "disable-metrics",
    "disable-metrics-reporting",
    "disable-field-trial-config",
    "metrics-recording-only",
    "site-per-process",
    "disable-file-system",
    "autoplay-policy=no-user-gesture-required",
    "allow-browser-signin=false",
    "gcm-checkin-url=",
    "gcm-mcs-endpoint=",
    "gcm-registration-url=",
    "variations-server-url=",
    "force-color-profile=srgb",
    "password-store=basic",
    "safebrowsing-disable-auto-update",
    "no-pings",
    "allow-pre-commit-input",
    "disable-spell-checking",
    "disable-client-side-phishing-detection",
    "disable-component-extensions-with-background-pages",
    "disable-default-apps",
    "mute-audio",
    "disable-background-timer-throttling",
    "disable-session-crashed-bubble",
    // No page uses the default profile, and kept in memory it writes nothing to sync and remove.
    "incognito",
    // Without these a page can tell that it has no mouse and is being driven.
    ("blink-settings=primaryHoverType=2,availableHoverTypes=2,primaryPointerType=4,"
     "availablePointerTypes=4"),
    ("disable-blink-features=Serial,WebAuth,WebXR,IdleDetection,DirectSockets,"
     "HandwritingRecognition,AutomationControlled"),
};

constexpr std::string_view kDisabledFeatures[] = {
    "AutofillServerCommunication",
    "OptimizationHints",
    "GCMClient",
    "PushMessaging",
    "SafeBrowsing",
    "SafeBrowsingEnhancedProtection",
    "ReportingApiInBrowser",
    "Reporting",
    "DocumentReporting",
    "CrashReporting",
    "ConversionMeasurement",
    "SCTAuditing",
    "ExpectCTReporting",
    "NetworkPrediction",
    "SyncDisabledWithNoNetwork",
    "NetworkTimeServiceQuerying",
    "DialMediaRouteProvider",
    "InterestFeedContentSuggestions",
    "MediaRouter",
    "Translate",
    "TranslateUI",
    "NotificationTriggers",
    "Journeys",
    "SegmentationPlatform",
    "WebUSB",
    "WebSerial",
    "WebBluetooth",
    "WebBluetoothScanning",
    "WebHID",
    "WebAuthentication",
    "WebNFC",
    "WebOTP",
    "SmartCard",
    "IdleDetection",
    "ComputePressure",
    "DirectSockets",
    "FontAccess",
    "PreloadMediaEngagementData",
    "Prerender2",
    "SpeculationRulesPrefetchProxy",
    "NavigationRequestPreconnect",
    "SignedHTTPExchange",
    "SubresourceWebBundles",
    "SignedExchangeReportingForDistributors",
    "WebSQLInThirdPartyContextEnabled",
    "BrowsingTopics",
    "Fledge",
    "AdInterestGroupAPI",
    "InterestGroupStorage",
    "FedCm",
    "Parakeet",
    "AllowURNsInIframes",
    "BackForwardCache",
    "AcceptCHFrame",
    "ImprovedCookieControls",
    "LazyFrameLoading",
    "AsyncDns",
    "DnsOverHttps",
    // A spare renderer serves one browser context, and ours are used once.
    "SpareRendererForSitePerProcess",
    // With it each document gets a frame host and widget of its own, and Chromium tells a new
    // widget where its window is only once its document has committed: an inline script that
    // runs first reads an `outerWidth` and `outerHeight` of 0. Without it a load that stays in
    // the process of the page before, as a capture's first load from the blank page does, keeps
    // that page's widget, which knows its window.
    "RenderDocument",
};

constexpr std::string_view kEnabledFeatures[] = {
    "IsolateOrigins",
    "StrictOriginIsolation",
    "NetworkServiceSandbox",
    "SandboxExternalProtocolBlocked",
    "BlockInsecurePrivateNetworkRequests",
    "BlockInsecurePrivateNetworkRequestsForNavigations",
    "RestrictGamepadAccess",
    // A screenshot then asks the page for a frame on a surface of its own instead of redrawing the
    // view and copying it back: the same fresh pixels, about a fifth sooner.
    "CDPScreenshotNewSurface",
    // What speculation rules prefetch is not offered for interception, nor is the navigation that
    // shows it. No switch turns that off, but a scheduler without places never starts one.
    ("PrefetchSchedulerTesting:kPrefetchSchedulerTestingActiveSetSizeLimitForBase/0/"
     "kPrefetchSchedulerTestingActiveSetSizeLimitForBurst/0"),
};

std::string_view log_level_switch(ChromiumLog log) {
  switch (log) {
    case ChromiumLog::Verbose:
      return "v=1";
    case ChromiumLog::Info:
      return "log-level=0";
    case ChromiumLog::Warning:
      return "log-level=1";
    // Errors are read even when they are not shown: they explain a failed start.
    case ChromiumLog::Error:
    case ChromiumLog::Off:
      return "log-level=2";
  }
  std::unreachable();
}

}  // namespace

bool runs_without_sandbox(const EngineOptions& options) {
  return options.no_sandbox || options.container || ::geteuid() == 0;
}

std::vector<std::string> chromium_switches(const EngineOptions& options,
                                           const std::filesystem::path& profile) {
  std::vector<std::string> switches;
  const auto add = [&](const auto&... names) {
    (switches.push_back(fmt::format("--{}", names)), ...);
  };

  add("remote-debugging-pipe", "user-data-dir=" + profile.string());
  add("enable-logging=stderr", log_level_switch(options.log));
  for (auto name : kFixedSwitches) add(name);
  add(fmt::format("disable-features={}", fmt::join(kDisabledFeatures, ",")));
  add(fmt::format("enable-features={}", fmt::join(kEnabledFeatures, ",")));

  if (!options.user_agent.empty()) add("user-agent=" + options.user_agent);
  if (runs_without_sandbox(options)) add("no-sandbox");
  if (options.software_rendering) {
    add("disable-gpu", "disable-gpu-compositing", "enable-unsafe-swiftshader");
  } else {
    add("ignore-gpu-blocklist");
  }
  if (options.proxy_server) {
    add("proxy-server=" + *options.proxy_server, "proxy-bypass-list=<-loopback>",
        "disable-chrome-login-prompt");
  }
  if (options.insecure_web_mode) add("disable-web-security", "allow-running-insecure-content");
  if (options.allow_unsafe_ssl) add("ignore-certificate-errors", "ignore-ssl-errors");
  if (options.container) add("disable-dev-shm-usage");

  for (std::string_view argument : options.chromium_args) {
    const auto name = argument.find_first_not_of('-');
    if (name != std::string_view::npos) add(argument.substr(name));
  }
  return switches;
}

}  // namespace quovix::engine
