#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/time.h"

namespace quovix::engine {

struct ProxyCredentials {
  std::string username;
  std::string password;
};

/// The least severe of Chromium's own log lines to pass on to standard error.
enum class ChromiumLog { Off, Verbose, Info, Warning, Error };

/// A proxy for pages, in the syntax of Chromium's proxy switches.
struct ContextProxy {
  std::string server;
  std::string bypass_list;
};

/// What holds for every Chromium of a run.
struct EngineOptions {
  std::filesystem::path temp_dir;  ///< Exists. Each Chromium keeps its profile below it.
  std::string user_agent;
  std::vector<std::string> chromium_args;
  std::optional<std::string> proxy_server;
  std::optional<ProxyCredentials> proxy_credentials;
  ChromiumLog log = ChromiumLog::Off;
  bool insecure_web_mode = false;
  bool allow_unsafe_ssl = false;
  bool software_rendering = false;
  bool container = false;
  bool no_sandbox = false;
  bool keep_spare_page = false;    ///< Make each page ahead of the request that will take it.
  Duration longest_silence = 30s;  ///< A Chromium that answers nothing for so long is ended.
};

/// The page's window, in CSS pixels.
struct Viewport {
  /// The size of a frame: the CSS size times the scale, rounded up.
  uint32_t device_width() const;
  uint32_t device_height() const;

  uint32_t width = 800;
  uint32_t height = 600;
  double scale = 1;
  bool mobile = false;
};

struct PageOptions {
  Viewport viewport;
  std::vector<std::string> permissions;  ///< Such as "geolocation". All others are refused.
  /// Where downloads are saved. Without it they are refused.
  std::optional<std::filesystem::path> download_dir;
  /// The observer will ask for copies of bodies, so Chromium is to keep those that it may miss.
  bool copies_bodies = false;
  /// Shares the process with no other page, as a trace requires.
  bool own_chromium = false;
};

}  // namespace quovix::engine
