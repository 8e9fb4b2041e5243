#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/file.h"
#include "base/log.h"
#include "base/time.h"
#include "request/render_options.h"
#include "web/ip_filter.h"

namespace quovix {

/// The value of an option that may also stand alone.
using OptionalPath = std::optional<fs::path>;

/// The whole command line: the options of a render, and those of the run. Each member is named
/// after its option. `parse_command_line` fills it and `post_process` checks and completes it.
struct QuovixArgs : RenderOptions {
  /// Whether a URL is "-", a file URL or the path of a regular file.
  bool has_local_file_urls() const;
  bool writes_to_stdout() const { return file_name && file_name->native() == "-"; }
  /// The path of a "unix:" bind address.
  std::optional<std::string_view> server_socket_path() const;

  /// The filter of the IP range options. Remote blocklists are not loaded here.
  Result<IpFilter> build_ip_filter() const;
  std::optional<Duration> process_timeout_wait_time() const;

  std::vector<std::string> urls;
  std::optional<fs::path> file_name;
  std::optional<std::string> input_mimetype;
  std::optional<fs::path> status_file;
  std::optional<double> process_timeout;
  bool no_timeout = false;
  std::optional<log::Level> log_level;
  bool log_chrome_to_stderr = false;
  bool quiet = false;
  bool software_rendering = false;
  bool open_source_licenses = false;
  bool diagnostics = false;
  std::optional<OptionalPath> install_skill;
  bool llm_info = false;
  bool llm_info_spec = false;
  bool device_list = false;
  bool device_list_json = false;
  bool formats = false;
  bool formats_json = false;
  bool cli_schema = false;
  bool request_schema = false;
  std::optional<fs::path> debug_llm;

  std::optional<fs::path> javascript_file;
  std::optional<std::string> proxy_server;
  std::optional<std::string> proxy_auth;

  std::vector<std::string> navigator_credentials;
  std::vector<std::string> navigator_files;

  bool no_sandbox = false;
  bool container = false;
  std::vector<std::string> chromium_arg;
  bool insecure_web_mode = false;
  bool allow_unsafe_ssl = false;
  std::vector<std::string> block_ip_range;
  bool block_private_ips = false;
  std::vector<std::string> allow_ip_range;
  std::vector<std::string> ip_blocklist;
  std::optional<uint64_t> server_update_blocklist_interval;
  std::vector<std::string> adblock_rules;
  std::optional<uint64_t> server_update_adblock_interval;

  bool server = false;
  std::optional<std::string> server_bind_address;
  std::optional<uint32_t> server_bind_port;
  std::optional<std::string> server_basic_auth;
  std::optional<std::string> server_token_auth;
  std::optional<std::string> server_prometheus_auth;
  std::optional<std::string> server_prometheus_bind_address;
  std::optional<uint32_t> server_prometheus_bind_port;
  std::optional<std::string> server_signed_url;
  std::optional<uint64_t> server_signed_url_max_age;
  std::optional<uint64_t> server_additional_asset_expiration;
  std::optional<OptionalPath> server_cache;
  std::optional<uint64_t> server_cache_ttl;
  std::optional<uint64_t> server_cache_size_limit;
  std::optional<uint64_t> server_download_max_bytes;
  std::optional<uint64_t> server_max_concurrency;
  std::optional<uint64_t> server_queue_requests;
  std::optional<uint64_t> server_max_connections;
  bool server_enable_schema = false;
  bool server_enable_prometheus = false;
  bool server_enable_mcp = false;
  bool mcp_local_server = false;
};

inline constexpr uint32_t kDefaultServerPort = 3000;

}  // namespace quovix
