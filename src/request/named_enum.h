#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace quovix {

/// Where a name was written. The API accepts a few more spellings than the command line.
enum class Dialect { CommandLine, Api };

struct EnumValue {
  std::string_view name;
  std::string_view description;
  std::string_view alias;
  bool alias_on_command_line = false;
};

/// How an enumeration appears to users: in options, requests and schemas.
struct EnumSpec {
  std::string_view type_name;
  std::string_view description;
  std::vector<EnumValue> values;  ///< In the order of the enumerators.

  std::optional<size_t> find(std::string_view name, Dialect dialect) const;
  std::vector<std::string_view> names() const;
  /// Every spelling that the API accepts.
  std::vector<std::string_view> names_and_aliases() const;
};

/// An enumeration with an overload of `enum_spec`, whose argument only selects the type.
template <typename T>
concept NamedEnum = std::is_enum_v<T> && requires { enum_spec(T{}); };

template <NamedEnum T>
std::string_view to_string(const T& value) {
  return enum_spec(value).values[std::to_underlying(value)].name;
}

/// Names match exactly, letter case included.
template <NamedEnum T>
std::optional<T> parse_enum(std::string_view name, Dialect dialect) {
  const auto index = enum_spec(T{}).find(name, dialect);
  return index ? std::optional(static_cast<T>(*index)) : std::nullopt;
}

}  // namespace quovix
