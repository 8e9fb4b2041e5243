#pragma once

#include <optional>
#include <string_view>

#include "base/json_fwd.h"
#include "json_schema/document.h"

namespace quovix::json_schema {

/// What a keyword's value must look like, as the meta-schemas demand it.
struct Shape {
  enum class Subschemas { None, Value, Children, ValueOrChildren };

  std::string_view description;
  bool (*accepts)(const Json& value);
  Subschemas subschemas = Subschemas::None;
};

/// Absent for a keyword that `draft` does not know, which is then ignored.
std::optional<Shape> shape_of(std::string_view keyword, Draft draft);

}  // namespace quovix::json_schema
