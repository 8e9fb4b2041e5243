/*
 * Sorts a goal by its prefix into a kind and a text, then matches URLs against a pattern in which
 * "*" stands for any run of characters, even none.
 */
#include "request/navigator_success_condition.h"

#include <span>

#include "base/text.h"

namespace quovix {

NavigatorSuccessCondition NavigatorSuccessCondition::parse(std::string_view goal) {
  if (goal.starts_with("url:")) return {Kind::UrlPattern, std::string(goal.substr(4))};
  if (goal.starts_with("css:")) return {Kind::CssSelector, std::string(goal.substr(4))};
  return {Kind::LlmEvaluation, std::string(goal)};
}

bool NavigatorSuccessCondition::is_met_by_url(std::string_view url) const {
  if (kind != Kind::UrlPattern) return false;
  if (!text.contains('*')) return url.contains(text);

  const auto pieces = split(text, "*");
  if (!url.starts_with(pieces.front())) return false;
  url.remove_prefix(pieces.front().size());
  // There are at least two pieces, so the count cannot wrap. What is matched is cut off, so pieces
  // cannot overlap: "ab*ba" does not meet "aba".
  for (const std::string_view piece : std::span(pieces).subspan(1, pieces.size() - 2)) {
    const size_t found = url.find(piece);
    if (found == std::string_view::npos) return false;
    url.remove_prefix(found + piece.size());
  }
  return url.ends_with(pieces.back());
}

}  // namespace quovix
