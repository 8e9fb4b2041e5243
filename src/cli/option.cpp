/*
 * Implements what can be derived from a row of the option table: its flag, its display form, and
 * its value as JSON. value_in visits the row's member pointer, and the overloads of value_json
 * choose the JSON form from the member's type. The lookups and dump_options walk the same table,
 * so a new row is covered by all of them without a change here.
 */
#include "cli/option.h"

#include <algorithm>
#include <stdexcept>

#include "base/json.h"
#include "base/text.h"

namespace quovix {
namespace {

// Booleans, numbers and lists of texts keep their JSON type. Other types are formatted as text and
// made valid UTF-8, because a path may hold arbitrary bytes and a JSON string may not. A type used
// as an option must therefore be formattable.
template <class T>
Json value_json(const T& value) {
  if constexpr (std::is_arithmetic_v<T> || std::same_as<T, std::vector<std::string>>) {
    return value;
  } else {
    return to_valid_utf8(fmt::format("{}", value));
  }
}

// More specialized than the template above, so it is chosen for optional values. Absent becomes
// null, which keeps an unset number distinct from 0.
template <class T>
Json value_json(const std::optional<T>& value) {
  return value ? value_json(*value) : Json();
}

// Keeps three states apart: null when the option was not given, true when it stood alone, and the
// path when it had one. As a plain function it is preferred over the template for optional values,
// which would take just one level off.
Json value_json(const std::optional<OptionalPath>& value) {
  if (!value) return {};
  return *value ? value_json(**value) : Json(true);
}

}  // namespace

// Decided by the member's type, so a row needs no separate mark for an option that holds several
// values.
bool Option::is_list() const {
  return std::holds_alternative<std::vector<std::string> QuovixArgs::*>(member);
}

// An explicit long_flag wins over the id: "wait_for" gives "--wait-for", while "headers" has the
// long flag "header" and gives "--header".
std::string Option::flag() const {
  return "--" + replace_all(traits.long_flag.empty() ? id : traits.long_flag, "_", "-");
}

std::string Option::display() const {
  // The positional row has a value name too, so it must be tested first or it would be shown as a
  // flag.
  if (is_positional()) return fmt::format("[{}]...", value_name);
  return takes_value() ? fmt::format("{} <{}>", flag(), value_name) : flag();
}

Json Option::value_in(const QuovixArgs& args) const {
  // The pointer to a member is applied to args here, so the same row works for any QuovixArgs.
  // Each type in Option::Member must be accepted by one of the overloads above.
  return std::visit([&](auto pointer) { return value_json(args.*pointer); }, member);
}

const Option& option_by_id(std::string_view id) {
  const auto options = all_options();
  const auto found = std::ranges::find(options, id, &Option::id);
  // Ids passed here are written in the code and not typed by a user, so a miss is a programming
  // error and throws.
  if (found == options.end()) throw std::logic_error(fmt::format("no option '{}'", id));
  return *found;
}

const Option* option_for_field(std::string_view api_name) {
  const auto options = all_options();
  // Calls the method api_name on each row, which falls back to the id. So "header" finds the row
  // "headers", whereas "headers" itself finds nothing.
  const auto found = std::ranges::find(options, api_name, &Option::api_name);
  // The pointer stays valid after the local span is gone, because the span only refers to the
  // static table.
  return found == options.end() ? nullptr : &*found;
}

std::string dump_options(const QuovixArgs& args) {
  auto values = Json::object();
  // Keyed by id, which must be unique in the table, or a later row would overwrite an earlier one.
  for (const auto& option : all_options()) values[std::string(option.id)] = option.value_in(args);
  return dump_json(values);
}

}  // namespace quovix
