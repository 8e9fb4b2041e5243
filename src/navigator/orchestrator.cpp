/*
 * Turns the view of one step into a single decision in two stages: the navigator proposes a type
 * of action, then a resolver finds its target. The model is spared wherever the page leaves no
 * choice, as with no elements, one candidate element or one form. Missing targets become a
 * `ReportGoalImpossible`, which ends the navigation, whereas proposals that break a rule become a
 * `ParseError`, which costs the session a step. The decision's rationale joins the reasons of both
 * stages, so that the history explains the type as well as the target.
 */
#include "navigator/orchestrator.h"

#include <algorithm>

#include "base/json.h"
#include "base/log.h"
#include "base/text.h"

namespace quovix {
namespace {

using enum NavigatorError::Kind;
using Decided = NavigatorResult<NavigatorDecision>;

// Used for an empty page and for a proposed wait that names no duration.
constexpr uint32_t kDefaultWaitSeconds = 5;

// Shortens log lines only; decisions keep the full rationale.
std::string truncate_for_log(std::string_view text) { return ellipsize(text, 100); }

// An empty page may just be slow, so it is given some steps before the goal is called impossible.
// From an empty history, three looks in a row at an empty page each give a wait of 5 seconds, and
// the fourth gives up.
NavigatorDecision decide_on_empty_page(const NavigatorState& state) {
  if (state.may_wait()) {
    log::info("AX tree is empty - waiting for the page to render");
    return {action::Wait{kDefaultWaitSeconds}, "Page has no elements yet - waiting for content"};
  }
  log::info("AX tree is empty - no forward actions possible, returning Impossible");
  return {action::ReportGoalImpossible{"Page has no interactive elements"},
          "Page has no interactive elements - cannot proceed"};
}

/// A dropdown's options are the option nodes that follow it directly, in groups or not.
std::vector<std::string> gather_select_options(std::span<const LlmAxNode> nodes,
                                               const LlmAxNode& dropdown) {
  // For the nodes combobox, group, option Red, option Blue, button the result is Red, Blue: the
  // group is stepped over and the button ends the run.
  std::vector<std::string> options;
  // `dropdown` must stem from `nodes`. If its id were not found, the step past it would leave the
  // span.
  auto node = std::ranges::find(nodes, dropdown.id, &LlmAxNode::id) + 1;
  for (; node != nodes.end() && (node->role == "option" || node->role == "group"); ++node) {
    // The name is preferred and the value is the fallback; an option with neither is left out.
    const auto& text = node->name ? node->name : node->value;
    if (text && node->role == "option") options.push_back(*text);
  }
  return options;
}

/// The second stage of a decision: finds the target of a proposed action.
class TargetResolver {
 public:
  TargetResolver(Navigator& navigator, Navigator::Step step, const NavigatorConfig& config)
      : navigator_(navigator),
        step_(step),
        config_(config),
        type_(step.proposal.action_type),
        why_(step.proposal.rationale) {}

  Decided resolve() {
    // The switch has no default, so that the compiler can point out a type of action added without
    // a case.
    switch (type_) {
      case ActionType::Click:
      case ActionType::Check:
      case ActionType::Uncheck:
        return resolve_element();
      case ActionType::Fill:
      case ActionType::FillAndConfirm:
      case ActionType::AttachFile:
        return resolve_fill();
      case ActionType::Select:
      case ActionType::MultiSelect:
        return resolve_option();
      case ActionType::FillForm:
        return resolve_form();
      case ActionType::Wait:
        return resolve_wait();
      case ActionType::Read:
        // The first READ is answered by `decide` in the session, which fills in `page_markdown`
        // and asks again. That is why a second one is refused here.
        if (!step_.state.page_markdown) return NavigatorDecision{action::ReadPage{}, why_};
        return fail(ParseError, "READ proposed again while page text is already shown");
      case ActionType::Restart:
        return without_target("Parameterless", action::Restart{});
      case ActionType::Done:
        return without_target("Terminal", action::ReportGoalAchieved{});
      case ActionType::Impossible:
        // The rationale of the proposal doubles as the reason given in the navigation's ending.
        return without_target("Terminal", action::ReportGoalImpossible{why_});
    }
    std::unreachable();
  }

 private:
  NavigatorDecision without_target(std::string_view kind, NavigatorAction chosen) const {
    log::info("Action selection: {} action {}, skipping target selection", kind, debug_form(type_));
    return {std::move(chosen), why_};
  }

  std::vector<LlmAxNode> find_candidates(std::string_view stage) const {
    // The filter depends on the type of action, so each stage offers the navigator only elements
    // that suit the action. `stage` serves the log alone.
    const ElementFilter& filter = element_filter(type_);
    std::vector<LlmAxNode> candidates = filter.apply(step_.state.nodes);
    log::debug("{} selection: Filtered AX tree from {} to {} nodes using {}", stage,
               step_.state.nodes.size(), candidates.size(), filter.name);
    return candidates;
  }

  NavigatorDecision without_candidates() const {
    const auto reason = fmt::format("No {} elements available for {} action",
                                    element_filter(type_).description, type_);
    return give_up(reason, reason);
  }

  // Goes from the cheapest answer to the dearest: no candidate gives up, a single one is taken, a
  // usable hint from the proposal is followed, and only then is the navigator asked. A single
  // candidate wins even over a hint that points elsewhere.
  Decided resolve_element() {
    log::info("Element selection: Selecting element for {}", debug_form(type_));
    const auto candidates = find_candidates("Element");
    if (candidates.empty()) {
      log::warn("Target selection: No candidate elements for {} action - returning Impossible",
                debug_form(type_));
      return without_candidates();
    }
    if (candidates.size() == 1) {
      log::info("Target selection: Single candidate, auto-selecting element id={} without LLM",
                candidates[0].id);
      return aim_at({AxElementId{candidates[0].id}, "Only one candidate element available"});
    }
    if (const auto& hint = step_.proposal.target) {
      if (is_usable(*hint, candidates)) {
        log::info(
            "Target selection: Using target hint from action selection, skipping element "
            "selection");
        return aim_at({*hint, "(from action selection target hint)"});
      }
      // A bad hint is no error; the selection below simply replaces it.
      log::debug(
          "Target selection: Target hint validation failed, proceeding with element selection");
    }
    QUOVIX_TRY_ASSIGN(const auto selection, navigator_.select_element(step_, candidates));
    const auto why = truncate_for_log(selection.rationale);
    if (const auto* point = std::get_if<CssCoordinate>(&selection.target)) {
      log::debug("Element selection result: selected coordinates ({}, {}) rationale={}", point->x,
                 point->y, why);
    } else {
      log::debug("Element selection result: selected element_id={} rationale={}",
                 std::get<AxElementId>(selection.target), why);
    }
    return aim_at(selection);
  }

  // An element hint has to be among the filtered candidates, not merely on the page: for `Check`,
  // the id of a node that the filter dropped is refused. A point is held against the configured
  // viewport, so at a width of 1280 an x of 1281 is refused.
  bool is_usable(const Target& hint, std::span<const LlmAxNode> candidates) const {
    if (const auto* element = std::get_if<AxElementId>(&hint))
      return std::ranges::find(candidates, element->text, &LlmAxNode::id) != candidates.end();
    const auto [x, y] = std::get<CssCoordinate>(hint);
    return x <= config_.viewport_width && y <= config_.viewport_height;
  }

  NavigatorDecision aim_at(const ElementSelection& selection) const {
    // A point becomes a `Click` for each type that gets here, since `SetChecked` can only name an
    // element.
    if (const auto* point = std::get_if<CssCoordinate>(&selection.target)) {
      return decide(action::Click{*point}, fmt::format("coordinates ({}, {})", point->x, point->y),
                    selection.rationale);
    }
    const auto& element = std::get<AxElementId>(selection.target);
    NavigatorAction chosen = action::ActivateElement{element};
    // `Click`, `Check` and `Uncheck` are the types that arrive here, so whatever is neither of the
    // first two means unchecking.
    if (type_ != ActionType::Click)
      chosen = action::SetChecked{element, type_ == ActionType::Check};
    return decide(std::move(chosen), "element " + element.text, selection.rationale);
  }

  Decided resolve_fill() {
    log::info("Fill selection: Selecting fill target and value for {}", debug_form(type_));
    const auto candidates = find_candidates("Fill");
    if (candidates.empty()) {
      log::warn("Fill selection: No text input elements available for Fill action");
      return without_candidates();
    }
    QUOVIX_TRY_ASSIGN(const auto selection, navigator_.select_fill(step_, candidates));
    const auto& [element, value, rationale] = selection;
    log::debug("Fill selection result: selected element_id={} value={} rationale={}", element,
               json_quote(describe(value)), truncate_for_log(rationale));
    // Text input is done at this point. `FillAndConfirm` differs from `Fill` only in the flag
    // passed along.
    if (type_ != ActionType::AttachFile) {
      return decide(action::Fill{element, value, type_ == ActionType::FillAndConfirm},
                    "element " + element.text, rationale);
    }
    const auto* file = std::get_if<FileKey>(&value);
    // These two checks run after the navigator has accepted its reply, so a failure is not put to
    // the model again within the step; the session spends the step instead.
    if (file == nullptr) {
      return fail(ParseError,
                  "ATTACH_FILE requires a 'file:key' value naming a provided file, got '{}'",
                  describe(value));
    }
    // Checked here so that an `AttachFile` action from this resolver names a file that the
    // configuration holds.
    if (!config_.files.contains(*file))
      return fail(ParseError, "{}", unknown_key_message(*file, config_));
    return decide(action::AttachFile{element, *file}, "element " + element.text, rationale);
  }

  Decided resolve_option() {
    log::info("Option selection: Selecting dropdown and option(s) for {}", debug_form(type_));
    std::vector<SelectCandidate> candidates;
    // The options are gathered from the unfiltered nodes, because the filtered list need not
    // contain the option nodes that follow a dropdown. A dropdown without options still counts as
    // a candidate.
    for (const LlmAxNode& dropdown : find_candidates("Option"))
      candidates.push_back({dropdown, gather_select_options(step_.state.nodes, dropdown)});
    if (candidates.empty()) {
      log::warn("Option selection: No dropdowns available for {}", debug_form(type_));
      return without_candidates();
    }
    QUOVIX_TRY_ASSIGN(auto selection, navigator_.select_option(step_, candidates));
    log::debug("Option selection result: element_id={} options={} rationale={}",
               selection.element_id, quoted_list(selection.options),
               truncate_for_log(selection.rationale));
    const bool multiple = type_ == ActionType::MultiSelect;
    // A plain `Select` takes one option: a reply of A and B is cut to A.
    if (!multiple) selection.options.resize(1);
    return decide(action::Select{selection.element_id, selection.options, multiple},
                  "element " + selection.element_id.text, selection.rationale);
  }

  Decided resolve_form() {
    log::info("Form selection: Selecting form for {}", debug_form(type_));
    const auto& forms = step_.state.forms;
    if (forms.empty()) {
      log::warn("Form selection: No forms available for FillForm action");
      return give_up("No forms available on page", "No forms available");
    }
    // Reads the first form, so it has to stay below the test for an empty list. With several forms
    // this value is replaced by the navigator's choice.
    FormSelection selection{forms.front().form_id, "Only one form available"};
    if (forms.size() == 1) {
      log::info("Form selection: Single form id={}, auto-selecting without LLM", selection.form_id);
    } else {
      QUOVIX_TRY_ASSIGN(selection, navigator_.select_form(step_));
      log::debug("Form selection result: selected form_id={} rationale={}", selection.form_id,
                 truncate_for_log(selection.rationale));
    }
    return decide(action::FillForm{selection.form_id}, "form " + selection.form_id.text,
                  selection.rationale);
  }

  Decided resolve_wait() const {
    // The same limit applies to waits on an empty page, as both are counted from the history.
    if (!step_.state.may_wait()) {
      return fail(ParseError, "WAIT proposed after {} consecutive waits - not available",
                  NavigatorState::kMaxConsecutiveWaits);
    }
    const uint32_t proposed = step_.proposal.wait_seconds.value_or(kDefaultWaitSeconds);
    // With a step timeout of 60, a proposal of 120 becomes 30, one of 0 becomes 1, and none at all
    // gives 5.
    const uint32_t bounded = std::clamp(proposed, 1U, config_.max_wait_seconds());
    if (bounded != proposed) {
      log::debug("Wait duration clamped from {}s to {}s (max {}s)", proposed, bounded,
                 config_.max_wait_seconds());
    }
    return NavigatorDecision{action::Wait{bounded}, why_};
  }

  NavigatorDecision decide(NavigatorAction chosen, std::string_view target,
                           std::string_view reason) const {
    // Gives two lines, the first on the type and the second on the target, such as one that starts
    // with "Why element 12:".
    return {std::move(chosen), fmt::format("Why {}: {}\nWhy {}: {}", type_, why_, target, reason)};
  }

  // `reason` travels with the action and ends up in the navigation's ending; `target` appears only
  // in the rationale.
  NavigatorDecision give_up(std::string reason, std::string_view target) const {
    return {action::ReportGoalImpossible{std::move(reason)},
            fmt::format("Action: {}\n\nTarget: {}", why_, target)};
  }

  Navigator& navigator_;
  Navigator::Step step_;
  const NavigatorConfig& config_;
  ActionType type_;
  const std::string& why_;
};

}  // namespace

Decided determine_action(Navigator& navigator, const NavigatorState& state,
                         const NavigatorConfig& config) {
  // Comes before any question, since there would be no target to choose.
  if (state.nodes.empty()) return decide_on_empty_page(state);
  log::info("Action selection: Proposing action type (navigator: {})", navigator.name());
  QUOVIX_TRY_ASSIGN(const auto proposal, navigator.propose_action(state));
  log::debug("Action selection result: {}, rationale: {}", proposal.action_type,
             truncate_for_log(proposal.rationale));
  // The resolver is used up within this statement, while `proposal` and `state` are still alive
  // for it to refer to.
  return TargetResolver(navigator, {state, proposal}, config).resolve();
}

}  // namespace quovix
