#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/json_fwd.h"
#include "base/result.h"

namespace quovix {

/// A tool that the model service runs on its own side, from a `tool=` option.
class ToolSpec {
 public:
  /// Reads a known name, a versioned type such as `web_search_20250305`, or a data: URI that
  /// holds the whole tool block.
  static Result<ToolSpec> parse(std::string_view text);

  /// How messages name the tool.
  const std::string& display_value() const { return display_value_; }

  bool is_web_search() const { return display_value_ == "web_search"; }

  /// The entry of an Anthropic request's "tools". A known name gets the version that `model` takes.
  Json to_anthropic_block(std::string_view model) const;

 private:
  explicit ToolSpec(std::string display_value, std::shared_ptr<const Json> block = nullptr);

  std::string display_value_;
  std::shared_ptr<const Json> block_;  ///< Null for a known name.
};

}  // namespace quovix
