#pragma once

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "base/json_fwd.h"

namespace quovix {

/// The answer must be one of these texts.
struct TextMatches {
  std::vector<std::string> choices;
};

/// The answer must be JSON that this schema accepts.
struct JsonSchema {
  std::shared_ptr<const Json> schema;  ///< Never null.
};

/// What the caller of an `llm_text` or `llm_json` output expects of the answer.
using LlmExpectation = std::variant<TextMatches, JsonSchema>;

}  // namespace quovix
