/*
 * Classifies, compares and prints JSON values by meaning and not by spelling. Comparisons go
 * through long double, while divisibility is worked out on the decimal digits of the printed
 * number. canonical_text turns equality of values into equality of texts, so has_unique_items
 * needs one set lookup per item instead of comparing pairs.
 */
#include "json_schema/values.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "base/json.h"
#include "base/text.h"

namespace quovix::json_schema {
namespace {

constexpr std::string_view kTypeNames[] = {"array",  "boolean", "integer", "null",
                                           "number", "object",  "string"};
constexpr size_t kLongestDescription = 200;

/// The magnitude of a number as `digits` × 10^`exponent`, without trailing zeros in `digits`.
struct Decimal {
  unsigned __int128 digits = 0;
  int exponent = 0;
};

// "100.0" is read as digits 1000 and exponent -1, then stripped to 1 and 2. The sign is dropped,
// as it has no bearing on divisibility.
Decimal decimal_of(const Json& number) {
  const std::string text = dump_json(number);
  const size_t mark = text.find('e');
  Decimal decimal;
  bool in_fraction = false;
  for (const char c : text.substr(0, mark)) {
    if (c == '.') in_fraction = true;
    if (c == '.' || c == '-') continue;
    decimal.digits = decimal.digits * 10 + static_cast<unsigned>(c - '0');
    if (in_fraction) --decimal.exponent;
  }
  if (mark != std::string::npos) decimal.exponent += std::stoi(text.substr(mark + 1));
  // Zero must be excluded, or the loop would never end.
  for (; decimal.digits != 0 && decimal.digits % 10 == 0; decimal.digits /= 10) ++decimal.exponent;
  return decimal;
}

}  // namespace

bool is_type_name(std::string_view name) { return is_one_of(name, kTypeNames); }

bool has_type(const Json& value, std::string_view type_name) {
  if (type_name != "integer") return type_name == value.type_name();
  // 1.0 counts as an integer, 1.5 does not.
  return value.is_number() && std::trunc(number_of(value)) == number_of(value);
}

std::string canonical_text(const Json& value) {
  // Adding zero turns -0 into 0.
  if (value.is_number()) return fmt::format("{:a}", number_of(value) + 0.0L);
  if (!value.is_structured()) return dump_json(value);

  std::vector<std::string> parts;
  // For an array the key is the index, so sorting does not make [1,2] and [2,1] equal.
  for (const auto& [key, item] : value.items())
    parts.push_back(json_quote(key) + canonical_text(item));
  std::ranges::sort(parts);
  // The type name keeps [] and {} apart.
  return fmt::format("{}({})", value.type_name(), fmt::join(parts, ","));
}

bool has_unique_items(const Json& array) {
  std::unordered_set<std::string> seen;
  return std::ranges::all_of(
      array, [&](const Json& item) { return seen.insert(canonical_text(item)).second; });
}

long double number_of(const Json& number) {
  // Unsigned comes first, because values from 2^63 on do not fit the signed type.
  if (number.is_number_unsigned()) return static_cast<long double>(number.get<uint64_t>());
  if (number.is_number_integer()) return static_cast<long double>(number.get<int64_t>());
  return number.get<double>();
}

bool is_multiple_of(const Json& number, const Json& divisor) {
  const Decimal dividend = decimal_of(number);
  const Decimal step = decimal_of(divisor);
  if (dividend.digits == 0) return true;
  // The digits end in no zero, so a lower exponent means a finer last place than any multiple of
  // the divisor has.
  if (dividend.exponent < step.exponent) return false;
  auto remainder = dividend.digits % step.digits;
  // For 3 and 0.2 the remainder is 3 % 2 = 1, then 10 % 2 = 0. Reducing at each step keeps the
  // product small however large the exponent. The divisor must not be zero.
  for (int i = step.exponent; i < dividend.exponent; ++i) remainder = remainder * 10 % step.digits;
  return remainder == 0;
}

std::string describe(const Json& value) { return ellipsize(dump_json(value), kLongestDescription); }

}  // namespace quovix::json_schema
