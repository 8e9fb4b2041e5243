#include "navigator/stub_navigator.h"

#include <algorithm>

#include "base/text.h"

namespace quovix {
namespace {

using enum NavigatorError::Kind;
using History = std::span<const NavigatorDecision>;

constexpr uint64_t kDefaultMaxLinks = 5;

/// The first row with a word that a label contains names its credential.
constexpr std::pair<std::string_view, std::string_view> kCredentialSynonyms[] = {
    {"username", "user login name"},
    {"password", "pass pwd"},
    {"email", "mail"},
};

template <class... Actions>
uint64_t count_of(History history) {
  return static_cast<uint64_t>(std::ranges::count_if(history, [](const NavigatorDecision& entry) {
    return (std::holds_alternative<Actions>(entry.action) || ...);
  }));
}

bool was_filled(const DetectedForm& form, History history) {
  return std::ranges::any_of(history, [&](const NavigatorDecision& entry) {
    const auto* fill = std::get_if<action::FillForm>(&entry.action);
    return fill != nullptr && fill->form == form.form_id;
  });
}

ActionProposal wait_a_second(std::string rationale) {
  return {.action_type = ActionType::Wait, .rationale = std::move(rationale), .wait_seconds = 1};
}

class StubNavigator : public Navigator {
 public:
  StubNavigator(const ConnectionString& connection, const NavigatorConfig& config)
      : config_(config),
        max_links_(connection.option<uint64_t>("max_links_to_follow").value_or(kDefaultMaxLinks)),
        wait_steps_(connection.option<uint64_t>("wait_steps").value_or(0)),
        read_first_(connection.option<bool>("read_first").value_or(false)),
        wait_then_done_(connection.option<bool>("wait_then_done").value_or(false)) {}

  std::string_view name() const override { return "Stub Navigator"; }
  bool supports_vision() const override { return false; }

  NavigatorResult<ActionProposal> propose_action(const NavigatorState& state) override {
    using namespace action;
    const History history = state.history;
    if (read_first_ && history.empty() && !state.page_markdown)
      return ActionProposal{ActionType::Read, "Configured to read the page before acting"};
    if (count_of<Wait>(history) < wait_steps_)
      return wait_a_second("Configured to wait before acting");
    if (count_of<Click, ActivateElement, FillForm>(history) >= max_links_)
      return finish(history, "Maximum links followed");
    if (config_.success_condition.is_met_by_url(state.current_url))
      return finish(history, "URL matches success pattern");
    if (fillable_form(state.forms, history) != nullptr) {
      return ActionProposal{ActionType::FillForm,
                            "Found form with fields matching credentials or files"};
    }
    if (std::ranges::find(state.nodes, "link", &LlmAxNode::role) != state.nodes.end())
      return ActionProposal{ActionType::Click, "Clicking available link"};
    return finish(history, "No more interactive elements");
  }

  NavigatorResult<ElementSelection> select_element(Step step,
                                                   std::span<const LlmAxNode> candidates) override {
    if (candidates.empty()) return fail(NavigationFailed, "No candidate elements available");
    const LlmAxNode& first = candidates.front();
    const bool clicks = step.proposal.action_type == ActionType::Click;
    return ElementSelection{
        AxElementId{first.id},
        fmt::format("{}: {} ({})", clicks ? "First interactive element" : "First candidate",
                    first.role, first.name.value_or("unnamed"))};
  }

  NavigatorResult<FillSelection> select_fill(Step, std::span<const LlmAxNode>) override {
    return fail(NavigationFailed, "This navigator does not support fill selection");
  }

  NavigatorResult<OptionSelection> select_option(Step, std::span<const SelectCandidate>) override {
    return fail(NavigationFailed, "This navigator does not support option selection");
  }

  NavigatorResult<FormSelection> select_form(Step step) override {
    const DetectedForm* form = fillable_form(step.state.forms, {});
    if (form == nullptr)
      return FormSelection{step.state.forms.front().form_id, "Selected first available form"};
    return FormSelection{
        form->form_id,
        fmt::format("Selected form '{}' with matching credential or file fields", form->form_id)};
  }

  NavigatorResult<std::vector<FormFieldFill>> fill_form_fields(const DetectedForm& form) override {
    return matching_fills(form);
  }

 private:
  ActionProposal finish(History history, std::string rationale) const {
    if (wait_then_done_ && (history.empty() || count_of<action::Wait>(history.last(1)) == 0))
      return wait_a_second("Configured to wait before declaring success");
    return {ActionType::Done, std::move(rationale)};
  }

  const DetectedForm* fillable_form(std::span<const DetectedForm> forms, History history) const {
    for (const DetectedForm& form : forms)
      if (!was_filled(form, history) && !matching_fills(form).empty()) return &form;
    return nullptr;
  }

  std::vector<FormFieldFill> matching_fills(const DetectedForm& form) const {
    std::vector<FormFieldFill> fills;
    for (const FormField& field : form.fields) {
      if (field.field_type == FormFieldType::FileInput) {
        if (const auto key = matching_file(field)) fills.push_back({field, *key, "FuzzyFileMatch"});
      } else if (field.field_type == FormFieldType::TextInput) {
        if (const auto key = matching_credential(field))
          fills.push_back({field, *key, "FuzzyCredentialMatch"});
      }
    }
    return fills;
  }

  std::optional<FileKey> matching_file(const FormField& field) const {
    if (field.label && config_.files.contains(FileKey(*field.label))) return FileKey(*field.label);
    if (config_.files.size() == 1) return config_.files.begin()->first;
    return std::nullopt;
  }

  std::optional<CredentialKey> matching_credential(const FormField& field) const {
    const std::string label = to_lower(field.label.value_or(""));
    for (const auto& [name, words] : kCredentialSynonyms) {
      if (!contains_any(label, split(words, " "))) continue;
      const CredentialKey key(name);
      return config_.credentials.contains(key) ? std::optional(key) : std::nullopt;
    }
    return std::nullopt;
  }

  const NavigatorConfig& config_;
  uint64_t max_links_;
  uint64_t wait_steps_;
  bool read_first_;
  bool wait_then_done_;
};

}  // namespace

std::unique_ptr<Navigator> make_stub_navigator(const ConnectionString& connection,
                                               const NavigatorConfig& config) {
  return std::make_unique<StubNavigator>(connection, config);
}

}  // namespace quovix
