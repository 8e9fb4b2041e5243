#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "accessibility/form_extraction.h"
#include "accessibility/llm_ax_tree.h"
#include "llm/llm_debug.h"
#include "navigator/navigator_action.h"
#include "request/navigator_success_condition.h"

/// All that a navigator may know: the settings of a navigation, and the view of one step.
namespace quovix {

struct RenderRequest;

struct NavigatorConfig {
  static NavigatorConfig from_request(const RenderRequest& request);

  /// The longest wait that a navigator can ask for.
  uint32_t max_wait_seconds() const;

  std::string goal;
  NavigatorSuccessCondition success_condition;
  std::optional<std::string> formatter_intent;  ///< What will be extracted from the last page.
  std::string start_url;
  std::map<CredentialKey, std::string> credentials;  ///< Models are told only the names.
  std::map<FileKey, std::string> files;
  uint32_t max_steps = 0;
  uint32_t step_timeout_secs = 0;  ///< For each page operation.
  int32_t viewport_width = 0;
  int32_t viewport_height = 0;
  bool annotate_actions = false;  ///< Each action is announced on the page, for the video.
  bool screenshot_labels = false;
};

/// An action and the reason given for it. The history is made of those that were carried out.
struct NavigatorDecision {
  NavigatorAction action;
  std::string rationale;
};

struct NavigatorState {
  static constexpr size_t kMaxConsecutiveWaits = 3;

  /// False once the history ends in too many waits.
  bool may_wait() const;

  std::string current_url;
  std::optional<std::string> page_title;
  std::vector<LlmAxNode> nodes;
  std::string page_text;
  std::vector<DetectedForm> forms;
  std::span<const NavigatorDecision> history;
  std::optional<Screenshot> screenshot;
  double zoom = 1;  ///< Pixels of the screenshot for one CSS pixel of the page.
  std::optional<std::string> page_markdown;  ///< Only in the decision that follows a READ.
  uint32_t step = 0;                         ///< Steps already spent.
};

/// The names of a configuration's credentials or files.
template <class Key>
std::vector<std::string> key_names(const std::map<Key, std::string>& map) {
  std::vector<std::string> names;
  for (const auto& entry : map) names.push_back(entry.first.text);
  return names;
}

/// "Unknown credential '…'. Available: […]", and the same for a file.
std::string unknown_key_message(const CredentialKey& key, const NavigatorConfig& config);
std::string unknown_key_message(const FileKey& key, const NavigatorConfig& config);

}  // namespace quovix
