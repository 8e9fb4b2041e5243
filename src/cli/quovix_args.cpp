#include "cli/quovix_args.h"

#include <algorithm>

#include "base/text.h"

namespace quovix {

bool QuovixArgs::has_local_file_urls() const {
  return std::ranges::any_of(urls, [](const std::string& url) {
    std::error_code ignored;
    return url == "-" || starts_with_ignore_case(url, "file://") ||
           (!url.contains("://") && fs::is_regular_file(url, ignored));
  });
}

std::optional<std::string_view> QuovixArgs::server_socket_path() const {
  return server_bind_address ? strip_prefix(*server_bind_address, "unix:") : std::nullopt;
}

Result<IpFilter> QuovixArgs::build_ip_filter() const {
  IpFilter filter;
  if (block_private_ips) filter.block_private_ranges();
  for (const auto& range : block_ip_range) QUOVIX_TRY(filter.block_range(range));
  for (const auto& range : allow_ip_range) QUOVIX_TRY(filter.allow_range(range));
  return filter;
}

std::optional<Duration> QuovixArgs::process_timeout_wait_time() const {
  if (!process_timeout) return std::nullopt;
  return duration_from_seconds(*process_timeout);
}

}  // namespace quovix
