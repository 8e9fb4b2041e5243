#pragma once

#include <string>
#include <string_view>

namespace quovix {

/// When a navigation counts as done.
struct NavigatorSuccessCondition {
  enum class Kind { UrlPattern, CssSelector, LlmEvaluation };

  Kind kind = Kind::LlmEvaluation;
  std::string text;

  /// "url:" and a pattern, "css:" and a selector, or any other text for the model to judge.
  static NavigatorSuccessCondition parse(std::string_view goal);

  /// Whether this is a URL pattern that `url` meets. A pattern without "*" may occur anywhere in
  /// the URL; one with "*" must cover all of it.
  bool is_met_by_url(std::string_view url) const;

  bool operator==(const NavigatorSuccessCondition&) const = default;
};

}  // namespace quovix
