#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quovix {

/// The first name that the object at `path` (names of members, from the root) gives twice, in
/// `json`, a text that has already parsed. A parsed value keeps only one of them, so a record
/// read from it must ask here whether its caller was ambiguous.
std::optional<std::string> first_repeated_member(std::string_view json,
                                                 std::span<const std::string_view> path = {});

}  // namespace quovix
