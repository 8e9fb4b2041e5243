/*
 * Translates a render request into the settings of a navigation and supplies the limits and
 * messages that depend on them. The wait limits keep a navigator from idling too long at once or
 * too many times in a row. Messages about unknown keys list the configured names and leave out the
 * secrets and paths.
 */
#include "navigator/navigator_state.h"

#include <algorithm>

#include "base/json.h"
#include "base/text.h"
#include "llm/answer_validation.h"
#include "request/render_request.h"

namespace quovix {
namespace {

constexpr uint32_t kLongestWaitSeconds = 30;

// Takes the names by value and rewrites them in place. For `FileKey` and the names cv and photo
// the list reads [FileKey("cv"), FileKey("photo")].
std::string available(std::string_view type_name, std::vector<std::string> names) {
  for (std::string& name : names) name = fmt::format("{}({})", type_name, json_quote(name));
  return "Available: [" + join(names, ", ") + "]";
}

}  // namespace

NavigatorConfig NavigatorConfig::from_request(const RenderRequest& request) {
  NavigatorConfig config;
  config.goal = request.navigate.value_or("");
  // `config.goal` must be set first: without an explicit condition, the goal text itself becomes
  // the condition, to be judged by the model.
  config.success_condition = request.navigator_goal.value_or(
      NavigatorSuccessCondition{NavigatorSuccessCondition::Kind::LlmEvaluation, config.goal});
  if (const auto requirements = AnswerRequirements::of(request))
    config.formatter_intent = describe_extraction_intent(*requirements);
  config.start_url = request.url;
  // Should two names give equal keys, `emplace` keeps the first.
  for (const auto& [name, secret] : request.navigator_credentials)
    config.credentials.emplace(CredentialKey(name), secret);
  for (const auto& [name, path] : request.navigator_files)
    config.files.emplace(FileKey(name), path);
  config.max_steps = request.navigator_max_steps;
  config.step_timeout_secs = request.navigator_step_timeout;
  config.viewport_width = static_cast<int32_t>(request.browser_width);
  config.viewport_height = static_cast<int32_t>(request.browser_height);
  config.annotate_actions = request.navigator_video.has_value();
  config.screenshot_labels = request.llm_screenshot_labels;
  return config;
}

uint32_t NavigatorConfig::max_wait_seconds() const {
  // A step timeout of 0 gives 1, 10 gives 10 and 60 gives 30. The result is at least 1, so it can
  // serve as the upper bound of another clamp that starts at 1.
  return std::clamp(step_timeout_secs, 1U, kLongestWaitSeconds);
}

bool NavigatorState::may_wait() const {
  const auto is_wait = [](const NavigatorDecision& entry) {
    return std::holds_alternative<action::Wait>(entry.action);
  };
  // The size test must come first, as `last(3)` needs three entries. Wait, Wait allows another
  // wait; Click, Wait, Wait, Wait does not.
  return history.size() < kMaxConsecutiveWaits ||
         !std::ranges::all_of(history.last(kMaxConsecutiveWaits), is_wait);
}

std::string unknown_key_message(const CredentialKey& key, const NavigatorConfig& config) {
  return fmt::format("Unknown credential '{}'. {}", key.text,
                     available("CredentialKey", key_names(config.credentials)));
}

std::string unknown_key_message(const FileKey& key, const NavigatorConfig& config) {
  return fmt::format("Unknown file '{}'. {}", key.text,
                     available("FileKey", key_names(config.files)));
}

}  // namespace quovix
