#pragma once

#include <string>
#include <string_view>

namespace quovix {

/// Puts a base element for an http(s) `url` at the start of the head, unless there is one.
std::string inject_base_href(std::string html, std::string_view url);

}  // namespace quovix
