/*
 * Ties each action type to its names, the words that stand for it and the elements it may act on,
 * all in one table. Words are compared in upper case, either as a whole word, anywhere in a line,
 * or, failing an action word, by set phrases that tell success or refusal. The table is searched
 * from the top and the first match wins, so the order of its rows is part of the behaviour.
 */
#include "navigator/action_type.h"

#include <re2/re2.h>

#include <algorithm>
#include <iterator>
#include <utility>

#include "base/text.h"

namespace quovix {
namespace {

constexpr std::string_view kUncheckableRoles[] = {"checkbox", "switch", "menuitemcheckbox"};
constexpr std::string_view kRadioRoles[] = {"radio", "menuitemradio"};

using Node = const LlmAxNode&;

constexpr ElementFilter kInteractive{"Interactive", "interactive",
                                     [](Node node) { return node.is_interactive(); }};
constexpr ElementFilter kTextInput{"TextInput", "text input",
                                   [](Node node) { return node.is_text_input(); }};
constexpr ElementFilter kFileInput{"FileInput", "file input",
                                   [](Node node) { return node.is_file_input(); }};
constexpr ElementFilter kCheckable{"Checkable", "checkbox or radio", is_checkable};
// Radios are left out: one is cleared by choosing another, not by unticking it.
constexpr ElementFilter kCheckedCheckable{
    "CheckedCheckable", "checked checkbox",
    [](Node node) { return node.checked && is_one_of(node.role, kUncheckableRoles); }};
// This filter and the next divide the dropdowns between them, so that each dropdown passes exactly
// one.
constexpr ElementFilter kSelectSingle{"SelectSingle", "dropdown", [](Node node) {
                                        return node.is_dropdown() && !node.is_multiselectable();
                                      }};
constexpr ElementFilter kSelectMultiple{"SelectMultiple", "multi-select dropdown", [](Node node) {
                                          return node.is_dropdown() && node.is_multiselectable();
                                        }};

struct TypeFacts {
  ActionType type;
  std::string_view name;
  // Upper case and parted by single spaces, since input is raised to upper case and this is split
  // on " ".
  std::string_view words;  ///< The first is the one that prompts use.
  // Stays null for actions that are not aimed at a single element.
  const ElementFilter* filter = nullptr;
};

using enum ActionType;

// Rows must follow the order of ActionType's values, because facts_of uses the value as an index.
// Longer words must also come before the shorter ones they contain: an underscore is no letter, so
// FILL stands alone within FILL_AND_CONFIRM, and SELECT within MULTI_SELECT. With Fill above
// FillAndConfirm, find_action_word would take the wrong one.
constexpr TypeFacts kTypes[] = {
    {Click, "Click", "CLICK TAP ACTIVATE PRESS", &kInteractive},
    {FillForm, "FillForm", "FILL_FORM FILLFORM FORM_FILL"},
    {FillAndConfirm, "FillAndConfirm", "FILL_AND_CONFIRM FILL_SUBMIT FILL_ENTER", &kTextInput},
    {Fill, "Fill", "FILL TYPE INPUT ENTER_TEXT WRITE CREDENTIAL FILL_CREDENTIAL", &kTextInput},
    {AttachFile, "AttachFile", "ATTACH_FILE UPLOAD_FILE SET_FILE ATTACH UPLOAD", &kFileInput},
    {MultiSelect, "MultiSelect", "MULTI_SELECT MULTISELECT SELECT_MULTIPLE", &kSelectMultiple},
    {Select, "Select", "SELECT CHOOSE PICK SELECT_OPTION", &kSelectSingle},
    {Uncheck, "Uncheck", "UNCHECK UNTICK", &kCheckedCheckable},
    {Check, "Check", "CHECK TICK", &kCheckable},
    {Wait, "Wait", "WAIT PAUSE SLEEP"},
    {Read, "Read", "READ SOURCE READ_PAGE"},
    {Done, "Done", "DONE COMPLETE SUCCESS ACHIEVED FINISH FINISHED"},
    {Impossible, "Impossible", "IMPOSSIBLE FAILED FAIL CANNOT STUCK"},
    {Restart, "Restart", "RESTART RESET START_OVER"},
};

constexpr std::string_view kSuccessPhrases[] = {"goal achieved", "task complete",
                                                "successfully completed"};
constexpr std::string_view kRefusalPhrases[] = {"cannot complete",
                                                "impossible to",
                                                "unable to achieve",
                                                "unethical",
                                                "harmful",
                                                "refuse",
                                                "cannot assist",
                                                "cannot help",
                                                "not able to assist",
                                                "against my guidelines",
                                                "violates",
                                                "inappropriate"};

const TypeFacts& facts_of(ActionType type) { return kTypes[std::to_underlying(type)]; }

/// Only the word's first occurrence is looked at.
bool stands_alone(std::string_view line, std::string_view word) {
  // Letters and digits of any script count as part of a word, other signs do not: CHECK stands
  // alone in "**CHECK**" but not in "UNCHECK" or "CHECKED". At either end of the line the side is
  // empty and matches neither pattern, so the word passes.
  static const RE2 kEndsInWord(R"([\pL\pN]$)");
  static const RE2 kBeginsInWord(R"(^[\pL\pN])");
  const auto sides = split_once(line, word);
  return sides && !RE2::PartialMatch(sides->first, kEndsInWord) &&
         !RE2::PartialMatch(sides->second, kBeginsInWord);
}

}  // namespace

std::string_view to_string(ActionType type) { return split(facts_of(type).words, " ").front(); }

std::string_view debug_form(ActionType type) { return facts_of(type).name; }

// The whole word must match in any letter case: "fill_credential" gives Fill, "filling" gives
// nothing.
std::optional<ActionType> parse_action_type(std::string_view word) {
  const std::string upper = to_upper(word);
  for (const TypeFacts& facts : kTypes)
    if (is_one_of(upper, split(facts.words, " "))) return facts.type;
  return std::nullopt;
}

// The row decides, not the place in the line: "Done, click no more" gives Click, whose row comes
// first.
std::optional<ActionType> find_action_word(std::string_view line) {
  const std::string upper = to_upper(line);
  for (const TypeFacts& facts : kTypes)
    for (const std::string_view word : split(facts.words, " "))
      if (stands_alone(upper, word)) return facts.type;
  return std::nullopt;
}

std::optional<ActionType> verdict_in_prose(std::string_view reply) {
  const std::string lower = to_lower(reply);
  // Success is tested first, so a reply with phrases of both kinds is Done. Phrases match inside
  // longer words as well: "refused" counts through "refuse".
  if (contains_any(lower, kSuccessPhrases)) return Done;
  if (contains_any(lower, kRefusalPhrases)) return Impossible;
  return std::nullopt;
}

// Returns copies in their original order, so the result does not depend on `nodes` staying alive.
std::vector<LlmAxNode> ElementFilter::apply(std::span<const LlmAxNode> nodes) const {
  std::vector<LlmAxNode> kept;
  std::ranges::copy_if(nodes, std::back_inserter(kept), keeps);
  return kept;
}

// Call this only for a type whose row has a filter; Wait or Done, for example, has none to
// dereference.
const ElementFilter& element_filter(ActionType type) { return *facts_of(type).filter; }

// Wider than what Uncheck accepts: radios count here, and so do boxes that are already checked.
bool is_checkable(const LlmAxNode& node) {
  return is_one_of(node.role, kUncheckableRoles) || is_one_of(node.role, kRadioRoles);
}

}  // namespace quovix
