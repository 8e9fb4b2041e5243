#pragma once

#include <string_view>

#include "base/json_fwd.h"

namespace quovix::json_schema {

/// A keyword that judges an instance by its own value alone, without a subschema.
struct Assertion {
  std::string_view keyword;
  std::string_view instance_type;  ///< Instances of other types pass. Empty: every type is judged.
  bool (*holds)(const Json& instance, const Json& value);
  std::string_view complaint;  ///< A format of the instance and the keyword's value.
};

const Assertion* find_assertion(std::string_view keyword);

}  // namespace quovix::json_schema
