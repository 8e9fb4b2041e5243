#include "navigator/navigator_prompt.h"

#include <algorithm>

#include "base/json.h"
#include "base/text.h"
#include "llm/prompt_engine.h"

namespace quovix {
namespace {

Json goal_context(const NavigatorConfig& config) {
  const auto& [kind, text] = config.success_condition;
  const bool is_judged = kind == NavigatorSuccessCondition::Kind::LlmEvaluation;
  return {{"goal", config.goal},
          {"has_llm_evaluation", is_judged},
          {"success_condition", is_judged ? Json(text) : Json()},
          {"formatter_intent", json_or_null(config.formatter_intent)}};
}

bool is_annotated(const NavigatorState& state) {
  return state.screenshot && state.screenshot->annotated;
}

Json target_context(Navigator::Step step, const NavigatorConfig& config) {
  return {{"goal", config.goal},
          {"action_type", to_string(step.proposal.action_type)},
          {"action_rationale", step.proposal.rationale},
          {"screenshot_annotated", is_annotated(step.state)},
          {"credential_keys", key_names(config.credentials)},
          {"file_keys", key_names(config.files)}};
}

Json form_view(const DetectedForm& form) {
  Json view{{"display", to_string(form)}};
  for (const FormField& field : form.fields) {
    view["fields"].push_back(
        {{"label", field.label.value_or("unlabeled")}, {"type_name", to_string(field.field_type)}});
  }
  std::vector<std::string_view> labels;
  for (const FormButton& button : form.buttons)
    if (button.label) labels.emplace_back(*button.label);
  view["button_labels"] = join(labels, ", ");
  return view;
}

/// Only the actions that the page has a target for are offered.
Json offered_actions(const NavigatorState& state, const NavigatorConfig& config) {
  const auto has_target = [&](ActionType type) {
    return std::ranges::any_of(state.nodes, element_filter(type).keeps);
  };
  const auto is_unchecked = [](const LlmAxNode& node) {
    return is_checkable(node) && !node.checked;
  };
  return {{"has_text_inputs", has_target(ActionType::Fill)},
          {"has_forms", !state.forms.empty()},
          {"has_file_inputs", !config.files.empty() && has_target(ActionType::AttachFile)},
          {"has_single_select", has_target(ActionType::Select)},
          {"has_multi_select", has_target(ActionType::MultiSelect)},
          {"has_checkable_unchecked", std::ranges::any_of(state.nodes, is_unchecked)},
          {"has_checked_checkbox", has_target(ActionType::Uncheck)},
          {"allow_wait", state.may_wait()},
          {"max_wait_seconds", config.max_wait_seconds()},
          {"allow_read", !state.page_markdown}};
}

TemplateName node_template(ActionType type) {
  if (type == ActionType::AttachFile) return TemplateName::SelectAttach;
  const bool is_fill = type == ActionType::Fill || type == ActionType::FillAndConfirm;
  return is_fill ? TemplateName::SelectFill : TemplateName::SelectElement;
}

}  // namespace

Result<std::string> build_system_prompt(const NavigatorConfig& config) {
  return render_prompt(TemplateName::SystemPrompt, goal_context(config));
}

Result<std::string> build_select_action_prompt(const NavigatorState& state,
                                               const NavigatorConfig& config) {
  Json context{{"current_url", state.current_url},
               {"current_page_title", json_or_null(state.page_title)},
               {"step_count", state.step},
               {"max_steps", config.max_steps},
               {"page_content", state.page_text},
               {"page_markdown", json_or_null(state.page_markdown)},
               {"screenshot_annotated", is_annotated(state)}};
  context.update(goal_context(config));
  context.update(offered_actions(state, config));
  for (size_t index = 1; const NavigatorDecision& entry : state.history) {
    context["history"].push_back({{"index", index++},
                                  {"action", describe(entry.action)},
                                  {"rationale", truncate_rationale(entry.rationale)}});
  }
  for (const DetectedForm& form : state.forms) context["forms"].push_back(form_view(form));
  return render_prompt(TemplateName::SelectAction, context);
}

Result<std::string> build_select_node_prompt(Navigator::Step step,
                                             std::span<const LlmAxNode> candidates,
                                             const NavigatorConfig& config) {
  Json context = target_context(step, config);
  for (const LlmAxNode& node : candidates) {
    context["candidates"].push_back({{"id", node.id},
                                     {"role", node.role},
                                     {"name", json_or_null(node.name)},
                                     {"value", json_or_null(node.value)},
                                     {"is_static_text", node.role == "StaticText"}});
  }
  return render_prompt(node_template(step.proposal.action_type), context);
}

Result<std::string> build_select_option_prompt(Navigator::Step step,
                                               std::span<const SelectCandidate> candidates,
                                               const NavigatorConfig& config) {
  Json context = target_context(step, config);
  for (const auto& [dropdown, options] : candidates) {
    context["selects"].push_back({{"id", dropdown.id},
                                  {"name", json_or_null(dropdown.name)},
                                  {"current_value", json_or_null(dropdown.value)},
                                  {"options", options},
                                  {"multiple", dropdown.is_multiselectable()}});
    if (dropdown.is_multiselectable()) context["allow_multiple"] = true;
  }
  return render_prompt(TemplateName::SelectOption, context);
}

Result<std::string> build_select_form_prompt(Navigator::Step step, const NavigatorConfig& config) {
  Json context = target_context(step, config);
  for (const DetectedForm& form : step.state.forms) context["forms"].push_back(form_view(form));
  return render_prompt(TemplateName::SelectForm, context);
}

Result<std::string> build_form_fill_request_prompt(const DetectedForm& form,
                                                   const FormFillPlan& plan,
                                                   const NavigatorConfig& config) {
  Json context{{"goal", config.goal},
               {"form_name", json_or_null(form.identifier)},
               {"form_action", json_or_null(form.action_url)},
               {"unused_credential_keys", plan.unused_credential_keys},
               {"unused_file_keys", plan.unused_file_keys}};
  for (const FormField& field : plan.unfilled_fields) {
    const bool takes_file = field.field_type == FormFieldType::FileInput;
    context["unfilled_fields"].push_back(*field.label + (takes_file ? " (file input)" : ""));
  }
  for (const FormFieldFill& fill : plan.fills) {
    if (const auto* key = std::get_if<CredentialKey>(&fill.value)) {
      context["already_filled"].push_back(
          {{"field_label", *fill.field.label}, {"credential_key", key->text}});
    }
  }
  return render_prompt(TemplateName::FormFillRequest, context);
}

}  // namespace quovix
