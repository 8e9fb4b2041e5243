#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/log.h"
#include "request/geo_uri.h"
#include "request/load_wait_boundary.h"
#include "request/named_enum.h"
#include "request/render_request.h"

// What the JSON Schemas of the command line and of the request have in common.

namespace quovix {

/// The type of an option or a field, as far as schemas tell types apart.
struct ValueKind {
  enum Type { Text, U32, U64, Size, Float, Boolean, List, Map, Any, Geo, Named };

  /// The JSON type's name, with "null" beside it when the value is optional. Not for `Any` and
  /// `Named`.
  Json json_type() const;

  Type type = Text;
  const EnumSpec* named = nullptr;  ///< Lists no values when they are a grammar, not a set.
  bool optional = false;
};

const EnumSpec& load_wait_boundary_spec();
const EnumSpec& log_level_spec();

/// The kind of the member that `pointer` selects.
template <class T, class Record>
ValueKind kind_of(T Record::* /*pointer*/, bool word_sized) {
  if constexpr (requires(T value) { value.has_value(); }) {
    auto kind = kind_of(static_cast<typename T::value_type Record::*>(nullptr), word_sized);
    kind.optional = true;
    return kind;
  } else if constexpr (NamedEnum<T>) {
    return {ValueKind::Named, &enum_spec(T{})};
  }
  if (std::same_as<T, LoadWaitBoundary>) return {ValueKind::Named, &load_wait_boundary_spec()};
  if (std::same_as<T, log::Level>) return {ValueKind::Named, &log_level_spec()};
  if (std::same_as<T, uint32_t>) return {ValueKind::U32};
  if (std::same_as<T, uint64_t>) return {word_sized ? ValueKind::Size : ValueKind::U64};
  if (std::same_as<T, double>) return {ValueKind::Float};
  if (std::same_as<T, bool>) return {ValueKind::Boolean};
  if (std::same_as<T, std::vector<std::string>>) return {ValueKind::List};
  if (std::same_as<T, TextMap>) return {ValueKind::Map};
  if (std::same_as<T, Json>) return {ValueKind::Any};
  if (std::same_as<T, GeoUri>) return {ValueKind::Geo};
  return {ValueKind::Text};
}

struct SchemaProperty {
  std::string_view name;
  ValueKind kind;
  std::string_view description;
  std::vector<std::pair<std::string, Json>> keywords;  ///< Beyond those that the kind implies.
};

/// The draft 2020-12 schema of a record, with properties and definitions in alphabetical order.
/// `keywords` is an object of further keywords for its root.
Json record_schema(std::string_view title, const std::vector<SchemaProperty>& properties,
                   const Json& keywords);

/// The schema of a named type as a string with, where there is one, its list of values.
Json plain_definition(const EnumSpec& spec);

}  // namespace quovix
