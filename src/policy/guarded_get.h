#pragma once

#include <cstddef>
#include <optional>
#include <stop_token>
#include <string>

#include "web/http_client.h"
#include "web/ip_filter.h"

namespace quovix {

/// How the program's own fetches reach the network: under the same rules as the browser's.
struct NetworkAccess {
  IpFilter ip_filter;
  std::string user_agent;
  std::optional<ProxySettings> proxy;
  bool allow_unsafe_ssl = false;
};

struct GetLimits {
  Duration timeout;
  std::size_t max_body_bytes;
  bool truncate_body = false;
};

/// Fetches a URL that a page or a caller chose. Follows up to five redirects, connects to no
/// address that the filter blocks, and sends no caller's headers or cookies. Blocks.
Result<FetchResponse, FetchError> guarded_get(std::string url, const NetworkAccess& access,
                                              const GetLimits& limits, const std::stop_token& stop);

}  // namespace quovix
