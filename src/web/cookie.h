#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace quovix {

enum class SameSite { Strict, Lax, None };

/// "Strict", "Lax" or "None".
std::string_view to_string(SameSite same_site);

struct Cookie {
  std::string name;
  std::string value;
  std::optional<std::string> domain;  ///< Without its leading dot.
  std::optional<std::string> path;
  bool secure = false;
  bool http_only = false;
  std::optional<SameSite> same_site;
  std::optional<std::int64_t> expires;  ///< Unix seconds, from the Expires attribute.
};

/// Reads a Set-Cookie value. Nothing is percent-decoded, and an attribute that is unknown or
/// malformed is ignored. The error does not repeat the text.
Result<Cookie> parse_cookie(std::string_view text);

}  // namespace quovix
