#include "web/http_headers.h"

#include <algorithm>

#include "base/text.h"

namespace quovix {

std::optional<std::string_view> find_header(const HttpHeaders& headers, std::string_view name) {
  for (const auto& [field, value] : headers)
    if (equals_ignore_case(field, name)) return value;
  return std::nullopt;
}

bool is_valid_header_name(std::string_view name) {
  constexpr std::string_view kMarks = "!#$%&'*+-.^_`|~";
  return !name.empty() &&
         std::ranges::all_of(name, [&](char c) { return is_ascii_alnum(c) || kMarks.contains(c); });
}

bool is_valid_header_value(std::string_view value) {
  return std::ranges::all_of(value,
                             [](unsigned char c) { return c == '\t' || (c >= ' ' && c != 0x7f); });
}

}  // namespace quovix
