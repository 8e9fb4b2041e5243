#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "policy/capture_url_gate.h"
#include "request/choices.h"

namespace quovix {

inline constexpr std::size_t kMaxSitemapUrls = 50'000;

/// Whether the URL's path ends in ".xml" or ".txt", or holds "sitemap".
bool might_be_sitemap_url(std::string_view url);

struct SitemapTarget {
  std::string url;  ///< A web URL, or the file URL of a local input.
  /// Without a format, only XML with a sitemap's root element counts as a sitemap.
  std::optional<SitemapFormat> format;
  std::uint32_t max_depth = 1;  ///< Levels of sitemap indexes to follow.
};

/// The pages of a sitemap that `gate` admits, in document order and each once. Empty when the
/// target is an ordinary page; a sitemap without such pages is an error. Blocks for up to a minute.
Result<std::vector<std::string>> resolve_sitemap(const SitemapTarget& target,
                                                 const NetworkAccess& access, CaptureUrlGate& gate,
                                                 const std::stop_token& stop);

}  // namespace quovix
