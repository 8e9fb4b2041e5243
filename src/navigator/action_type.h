#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "accessibility/llm_ax_tree.h"

/// The vocabulary in which a navigator proposes what to do next.
namespace quovix {

/// In the order in which a line is searched for them: a word stands before the words it contains.
enum class ActionType {
  Click,
  FillForm,
  FillAndConfirm,
  Fill,
  AttachFile,
  MultiSelect,
  Select,
  Uncheck,
  Check,
  Wait,
  Read,
  Done,
  Impossible,
  Restart,
};

/// The word that prompts use, such as "FILL_FORM".
std::string_view to_string(ActionType type);

/// The enumerator's name, for logs.
std::string_view debug_form(ActionType type);

/// The type that `word`, or one of its synonyms, names in any case.
std::optional<ActionType> parse_action_type(std::string_view word);

/// The first type of which a word stands anywhere in `line`.
std::optional<ActionType> find_action_word(std::string_view line);

/// `Done` or `Impossible`, when a reply says so in prose or refuses.
std::optional<ActionType> verdict_in_prose(std::string_view reply);

/// Which elements an action can be aimed at.
struct ElementFilter {
  std::vector<LlmAxNode> apply(std::span<const LlmAxNode> nodes) const;

  std::string_view name;
  std::string_view description;
  bool (*keeps)(const LlmAxNode& node);
};

/// For the types that are aimed at an element.
const ElementFilter& element_filter(ActionType type);

/// Unchecked checkboxes, switches and radio buttons included.
bool is_checkable(const LlmAxNode& node);

}  // namespace quovix
