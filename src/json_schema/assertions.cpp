/*
 * Judges instances by simple keywords through one constant table, which a lookup by name searches.
 * The test functions share a signature, with the instance first and the keyword's value second.
 * They take the form of that value for granted: a number under `type`, for example, would make
 * `get_ref` throw.
 */
#include "json_schema/assertions.h"

#include <algorithm>
#include <functional>

#include "base/json.h"
#include "base/text.h"
#include "json_schema/values.h"

namespace quovix::json_schema {
namespace {

bool is_of_type(const Json& instance, const Json& types) {
  // A scalar iterates as a list of itself.
  return std::ranges::any_of(types, [&](const Json& type) {
    return has_type(instance, type.get_ref<const std::string&>());
  });
}

bool is_equal(const Json& instance, const Json& value) {
  return canonical_text(instance) == canonical_text(value);
}

// The instance's canonical text is made once, ahead of the search. An empty list accepts nothing.
bool is_listed(const Json& instance, const Json& values) {
  const std::string text = canonical_text(instance);
  return std::ranges::any_of(values, [&](const Json& v) { return canonical_text(v) == text; });
}

bool is_unique_if_asked(const Json& instance, const Json& asked) {
  // With `false` the keyword asks for nothing, and the items are not compared.
  return asked == false || has_unique_items(instance);
}

/// A number's value, a string's length in characters, or a container's size.
long double measure(const Json& instance) {
  if (instance.is_number()) return number_of(instance);
  return static_cast<long double>(
      instance.is_string() ? char_count(instance.get_ref<const std::string&>()) : instance.size());
}

template <typename Compare>
bool compares(const Json& instance, const Json& bound) {
  // The instance is the left operand: a string of 3 characters under a `minLength` of 3 gives 3 >=
  // 3 and passes, while the number 3 under an `exclusiveMinimum` of 3 gives 3 > 3 and fails.
  return Compare{}(measure(instance), number_of(bound));
}

constexpr auto kAtLeast = compares<std::greater_equal<>>;
constexpr auto kAtMost = compares<std::less_equal<>>;

// A complaint words the failure, so it says the opposite of its test. It may leave out the
// keyword's value, as `uniqueItems` does.
constexpr Assertion kAssertions[] = {
    {"type", "", is_of_type, "{} is not of type {}"},
    {"const", "", is_equal, "{} is not {}"},
    {"enum", "", is_listed, "{} is not one of {}"},
    {"multipleOf", "number", is_multiple_of, "{} is not a multiple of {}"},
    {"minimum", "number", kAtLeast, "{} is less than the minimum of {}"},
    {"maximum", "number", kAtMost, "{} is greater than the maximum of {}"},
    {"exclusiveMinimum", "number", compares<std::greater<>>, "{} is not greater than {}"},
    {"exclusiveMaximum", "number", compares<std::less<>>, "{} is not less than {}"},
    {"minLength", "string", kAtLeast, "{} is shorter than {} characters"},
    {"maxLength", "string", kAtMost, "{} is longer than {} characters"},
    {"minItems", "array", kAtLeast, "{} has fewer than {} items"},
    {"maxItems", "array", kAtMost, "{} has more than {} items"},
    {"uniqueItems", "array", is_unique_if_asked, "{} has equal items"},
    {"minProperties", "object", kAtLeast, "{} has fewer than {} properties"},
    {"maxProperties", "object", kAtMost, "{} has more than {} properties"},
};

}  // namespace

// The pointer leads into the constant table and stays valid. Null means that the keyword has no
// simple test here, as with `properties`.
const Assertion* find_assertion(std::string_view keyword) {
  const auto* found = std::ranges::find(kAssertions, keyword, &Assertion::keyword);
  return found == std::end(kAssertions) ? nullptr : found;
}

}  // namespace quovix::json_schema
