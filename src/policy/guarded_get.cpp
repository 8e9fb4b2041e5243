/*
 * Gathers a URL, the access settings and the limits into one request and returns what `fetch`
 * makes of it.
 */
#include "policy/guarded_get.h"

namespace quovix {

Result<FetchResponse, FetchError> guarded_get(std::string url, const NetworkAccess& access,
                                              const GetLimits& limits,
                                              const std::stop_token& stop) {
  FetchRequest request;
  request.url = std::move(url);
  if (!access.user_agent.empty()) request.headers.emplace_back("User-Agent", access.user_agent);
  request.timeout = limits.timeout;
  request.max_body_bytes = limits.max_body_bytes;
  request.truncate_body = limits.truncate_body;
  request.max_redirects = 5;
  request.proxy = access.proxy;
  request.allow_unsafe_ssl = access.allow_unsafe_ssl;
  // The callback refers to `access`, so it must not run after this function has returned. An
  // inactive filter sets no callback.
  if (access.ip_filter.is_active())
    request.allow_address = [&](const IpAddress& ip) { return !access.ip_filter.is_blocked(ip); };
  return fetch(std::move(request), stop);
}

}  // namespace quovix
