#pragma once

#include <fmt/format.h>

#include <concepts>
#include <filesystem>
#include <string_view>
#include <type_traits>

namespace quovix::format_detail {

// Outbids implicit conversions and fmt's own catch-all, so that only an exact overload counts.
template <class T>
void to_string(const T&) = delete;

/// A type whose text is given by a free function `to_string` beside it.
template <class T>
concept HasText = (std::is_class_v<T> || std::is_enum_v<T>) && requires(const T& value) {
  { to_string(value) } -> std::convertible_to<std::string_view>;
};

// Inside namespace fmt, its own `to_string` would compete with a templated one of ours.
decltype(auto) text_of(const HasText auto& value) { return to_string(value); }

}  // namespace quovix::format_detail

template <quovix::format_detail::HasText T>
struct fmt::formatter<T> : fmt::formatter<std::string_view> {
  auto format(const T& value, fmt::format_context& context) const {
    return fmt::formatter<std::string_view>::format(quovix::format_detail::text_of(value), context);
  }
};

/// Paths print as they are, without quotes.
template <>
struct fmt::formatter<std::filesystem::path> : fmt::formatter<std::string_view> {
  auto format(const std::filesystem::path& path, fmt::format_context& context) const {
    return fmt::formatter<std::string_view>::format(path.native(), context);
  }
};
