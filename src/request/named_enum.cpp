/*
 * Looks up and lists the spellings of an enumeration's values; find returns a position that
 * parse_enum casts to the enumerator, so values must keep the enumerators' order.
 */
#include "request/named_enum.h"

#include <algorithm>

namespace quovix {

std::optional<size_t> EnumSpec::find(std::string_view name, Dialect dialect) const {
  const auto found = std::ranges::find_if(values, [&](const EnumValue& value) {
    const bool has_alias =
        !value.alias.empty() && (dialect == Dialect::Api || value.alias_on_command_line);
    return name == value.name || (has_alias && name == value.alias);
  });
  if (found == values.end()) return std::nullopt;
  return static_cast<size_t>(found - values.begin());
}

std::vector<std::string_view> EnumSpec::names() const {
  std::vector<std::string_view> names;
  for (const auto& value : values) names.push_back(value.name);
  return names;
}

std::vector<std::string_view> EnumSpec::names_and_aliases() const {
  std::vector<std::string_view> names;
  for (const auto& value : values) {
    // An empty string sorts first, so a missing alias lands in first and is skipped. Otherwise
    // both spellings are added in sorted order: "jpg" with "jpeg" gives "jpeg", then "jpg".
    const auto [first, second] = std::minmax(value.name, value.alias);
    if (!first.empty()) names.push_back(first);
    names.push_back(second);
  }
  return names;
}

}  // namespace quovix
