#pragma once

#include <charconv>
#include <cmath>
#include <concepts>
#include <limits>
#include <string>
#include <string_view>

#include "base/result.h"

namespace quovix {

/// The whole text as a decimal integer with an optional sign. The error says what was wrong.
template <std::integral T>
Result<T> parse_integer(std::string_view text) {
  if (text.empty()) return fail("cannot parse integer from empty string");
  if (text.starts_with('+') && !text.starts_with("+-")) text.remove_prefix(1);
  T value{};
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error == std::errc::result_out_of_range)
    return fail("number too {} to fit in target type", text.starts_with('-') ? "small" : "large");
  if (error != std::errc() || end != text.data() + text.size())
    return fail("invalid digit found in string");
  return value;
}

/// The whole text as a decimal number. "inf" and "nan" are numbers; callers check for them.
Result<double> parse_double(std::string_view text);

/// The shortest text that reads back as the same number, never with an exponent: "2.5", "3".
std::string format_number(double value);
std::string format_number(float value);

/// "1023 B", "1.50 KB", "2.00 MB" or "1.00 GB", in steps of 1024.
std::string format_bytes(uint64_t bytes);

/// Cuts off the fraction and clamps to the type's range; NaN gives 0.
template <std::integral T>
constexpr T saturate_cast(double value) {
  using Limits = std::numeric_limits<T>;
  if (std::isnan(value)) return 0;
  if (value <= static_cast<double>(Limits::min())) return Limits::min();
  if (value >= static_cast<double>(Limits::max())) return Limits::max();
  return static_cast<T>(value);
}

template <std::integral T>
constexpr T saturating_add(T a, T b) {
  T sum{};
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? std::numeric_limits<T>::max() : std::numeric_limits<T>::min();
}

}  // namespace quovix
