#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/time.h"

namespace quovix {

/// Where a record lies in a WARC file, and what it is about.
struct CdxEntry {
  std::string url;
  SystemTime time;
  std::optional<std::string> mime;
  std::optional<uint16_t> status;
  std::optional<std::string> digest;
  uint64_t offset = 0;
  uint64_t length = 0;
};

/// The key under which replay tools look a URL up, such as "com,example)/path?a=1&b=2".
/// What is not an http(s) URL is its own key, with any space as "%20".
std::string surt_key(std::string_view url);

/// One line for each entry, sorted by key and time. `filename` is that of the WARC file.
std::string render_cdxj(const std::vector<CdxEntry>& entries, std::string_view filename);

}  // namespace quovix
