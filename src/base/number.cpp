#include "base/number.h"

#include <array>
#include <cstdlib>

namespace quovix {
namespace {

std::string format_fixed(std::floating_point auto value) {
  if (std::isnan(value)) return "NaN";
  std::array<char, 400> text{};
  auto written = std::to_chars(text.begin(), text.end(), value, std::chars_format::fixed);
  return {text.begin(), written.ptr};
}

}  // namespace

Result<double> parse_double(std::string_view text) {
  if (text.empty()) return fail("cannot parse float from empty string");
  if (text.starts_with('+') && !text.starts_with("+-")) text.remove_prefix(1);
  double value = 0;
  auto [end, error] = std::from_chars(text.begin(), text.end(), value);
  if (error == std::errc::invalid_argument || end != text.end())
    return fail("invalid float literal");
  // from_chars does not say which way the range was left; strtod gives infinity or zero.
  if (error == std::errc::result_out_of_range)
    return std::strtod(std::string(text).c_str(), nullptr);
  return value;
}

std::string format_number(double value) { return format_fixed(value); }
std::string format_number(float value) { return format_fixed(value); }

std::string format_bytes(uint64_t bytes) {
  for (auto [shift, unit] : {std::pair(30, "GB"), std::pair(20, "MB"), std::pair(10, "KB")}) {
    if (bytes >> shift > 0) return fmt::format("{:.2f} {}", std::ldexp(bytes, -shift), unit);
  }
  return fmt::format("{} B", bytes);
}

}  // namespace quovix
