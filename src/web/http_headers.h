#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quovix {

/// Header fields in order; a name may repeat.
using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

/// The value of the first field called `name`, in any case.
std::optional<std::string_view> find_header(const HttpHeaders& headers, std::string_view name);

/// Whether `name` is an RFC 9110 token.
bool is_valid_header_name(std::string_view name);

/// Whether `value` is free of control characters other than the tab.
bool is_valid_header_value(std::string_view value);

}  // namespace quovix
