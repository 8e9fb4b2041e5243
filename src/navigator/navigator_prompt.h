#pragma once

#include <span>
#include <string>

#include "base/result.h"
#include "navigator/form_fill.h"
#include "navigator/navigator.h"

/// The texts that a navigator's model is sent. Credentials and files appear by name only.
/// A prompt that cannot be rendered gives the reason.
namespace quovix {

Result<std::string> build_system_prompt(const NavigatorConfig& config);

Result<std::string> build_select_action_prompt(const NavigatorState& state,
                                               const NavigatorConfig& config);

/// Asks for an element, a text input and its value, or a file input and its file, whichever the
/// proposed action needs.
Result<std::string> build_select_node_prompt(Navigator::Step step,
                                             std::span<const LlmAxNode> candidates,
                                             const NavigatorConfig& config);

Result<std::string> build_select_option_prompt(Navigator::Step step,
                                               std::span<const SelectCandidate> candidates,
                                               const NavigatorConfig& config);

Result<std::string> build_select_form_prompt(Navigator::Step step, const NavigatorConfig& config);

Result<std::string> build_form_fill_request_prompt(const DetectedForm& form,
                                                   const FormFillPlan& plan,
                                                   const NavigatorConfig& config);

}  // namespace quovix
