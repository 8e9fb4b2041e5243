#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "llm/model_link.h"
#include "navigator/action_type.h"
#include "navigator/navigator_error.h"
#include "navigator/navigator_state.h"
#include "request/connection_string.h"

namespace quovix {

/// An element, or a point of the viewport.
using Target = std::variant<AxElementId, CssCoordinate>;

struct ActionProposal {
  ActionType action_type = ActionType::Done;
  std::string rationale;
  std::optional<Target> target{};  ///< When the reply already named one.
  std::optional<uint32_t> wait_seconds{};
};

struct ElementSelection {
  Target target;
  std::string rationale;
};

struct FillSelection {
  AxElementId element_id;
  FormFieldValue value;
  std::string rationale;
};

struct SelectCandidate {
  LlmAxNode dropdown;
  std::vector<std::string> options;
};

struct OptionSelection {
  AxElementId element_id;
  std::vector<std::string> options;  ///< Never empty.
  std::string rationale;
};

struct FormSelection {
  FormId form_id;
  std::string rationale;
};

/// One field of a form, and what is to go into it.
struct FormFieldFill {
  FormField field;
  FormFieldValue value;
  std::string_view source;  ///< How the value was chosen, for the log.
};

/// Makes the decisions of one navigation: in each step first the type of action, and then, where
/// that needs one, its target. Calls block.
class Navigator {
 public:
  /// What the question for a target is about.
  struct Step {
    const NavigatorState& state;
    const ActionProposal& proposal;
  };

  virtual ~Navigator() = default;

  virtual std::string_view name() const = 0;
  virtual bool supports_vision() const = 0;

  virtual NavigatorResult<ActionProposal> propose_action(const NavigatorState& state) = 0;

  /// There is always at least one candidate, and at least one form in the state.
  virtual NavigatorResult<ElementSelection> select_element(
      Step step, std::span<const LlmAxNode> candidates) = 0;
  virtual NavigatorResult<FillSelection> select_fill(Step step,
                                                     std::span<const LlmAxNode> candidates) = 0;
  virtual NavigatorResult<OptionSelection> select_option(
      Step step, std::span<const SelectCandidate> candidates) = 0;
  virtual NavigatorResult<FormSelection> select_form(Step step) = 0;

  /// Only text and file inputs are filled, and only with names that the configuration has.
  virtual NavigatorResult<std::vector<FormFieldFill>> fill_form_fields(
      const DetectedForm& form) = 0;
};

/// The navigator that `connection` selects. `config` must outlive it. No model is contacted yet.
Result<std::unique_ptr<Navigator>> create_navigator(const ConnectionString& connection,
                                                    const NavigatorConfig& config,
                                                    LlmContext context);

}  // namespace quovix
