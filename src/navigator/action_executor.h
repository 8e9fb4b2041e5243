#pragma once

#include <span>

#include "navigator/credential_mask.h"
#include "navigator/navigator.h"
#include "page/navigator_proxy.h"

namespace quovix {

/// Carries decided actions out on the page. This is the only place where the name of a credential
/// or a file is exchanged for the thing itself.
class ActionExecutor {
 public:
  /// All must outlive the executor.
  ActionExecutor(const NavigatorProxy& page, const NavigatorConfig& config, Navigator& navigator)
      : page_(page),
        config_(config),
        navigator_(navigator),
        timeout_(std::chrono::seconds(config.step_timeout_secs)) {}

  /// `state` is the view in which the action was decided. An action on one element is tried three
  /// times; a file or a whole form, once.
  NavigatorResult<> execute(const NavigatorAction& action, const NavigatorState& state);

  /// Shows on the page what is about to be done, for long enough to be read in a video.
  void announce(const NavigatorDecision& decision, const NavigatorState& state) const;

  /// What has been typed so far.
  const CredentialMask& credential_mask() const { return mask_; }

 private:
  using Nodes = std::span<const LlmAxNode>;

  NavigatorResult<> check_value(const FormFieldValue& value) const;
  PageResult<> attempt_with_retries(const NavigatorAction& action, const NavigatorState& state);
  PageResult<> attempt(const NavigatorAction& action, const NavigatorState& state);
  PageResult<> activate(const AxElementId& element, Nodes nodes) const;
  PageResult<> fill(const action::Fill& fill, Nodes nodes);
  PageResult<> fill_form(const FormId& id, std::span<const DetectedForm> forms);
  PageResult<> put_value(BackendNodeId field, const FormFieldValue& value, Duration pause);
  PageResult<BackendNodeId> resolve_and_scroll(const AxElementId& element, Nodes nodes) const;
  PageResult<> scroll_to(BackendNodeId node) const;

  const NavigatorProxy& page_;
  const NavigatorConfig& config_;
  Navigator& navigator_;
  Duration timeout_;
  CredentialMask mask_;
};

}  // namespace quovix
