#include "api/repeated_member.h"

#include <algorithm>

#include "base/json.h"

namespace quovix {

std::optional<std::string> first_repeated_member(std::string_view json,
                                                 std::span<const std::string_view> path) {
  auto repeat = find_repeated_member(json, [&](std::span<const std::string> at, std::string_view) {
    return std::ranges::equal(at, path);
  });
  if (!repeat) return std::nullopt;
  return std::move(repeat->name);
}

}  // namespace quovix
