/*
 * Implements the navigator by putting each decision to a remote language model as a text prompt,
 * with a screenshot where the step has one. Each selection follows one path: build the prompt,
 * wrap it in a `Question`, ask, and parse the reply, with further attempts when it cannot be
 * parsed. Form filling goes its own way, because labels may settle the fields without the model
 * and its reply is asked for once. All questions share one link, which is opened with the system
 * prompt when the first of them is asked.
 */
#include "navigator/remote_navigator.h"

#include <functional>
#include <iterator>

#include "base/json.h"
#include "base/log.h"
#include "base/text.h"
#include "navigator/form_fill.h"
#include "navigator/navigator_prompt.h"
#include "navigator/reply_parser.h"

namespace quovix {
namespace {

using enum NavigatorError::Kind;

// The first question counts, so a stage is asked again at most twice.
constexpr int kMaxAttempts = 3;

// `label` names the operation in questions and errors, with its underscores turned into spaces for
// a failed render; `title` is for the debug log.
struct Stage {
  std::string_view label;
  std::string_view title;
};

constexpr Stage kActionStage{"action_selection", "Action selection"};
constexpr Stage kElementStage{"element_selection", "Element selection"};
constexpr Stage kFillStage{"fill_selection", "Fill selection"};
constexpr Stage kOptionStage{"option_selection", "Option selection"};
constexpr Stage kFormStage{"form_selection", "Form selection"};
constexpr Stage kFormFillStage{"form_fill", "Form fill LLM"};

/// Makes of `prompt`, whose first `first_length` bytes are the question first asked, that question
/// asked again after `reply`. The prompt may hold a whole page, so it is not copied to be kept.
void ask_again(std::string& prompt, size_t first_length, std::string_view reply,
               const NavigatorError& error) {
  // Drops the note of an earlier attempt before adding the new one. With a question of 8000 bytes,
  // the third attempt sends those 8000 and the note on the second reply, not both notes, so the
  // prompt does not pile up.
  prompt.resize(first_length);
  fmt::format_to(std::back_inserter(prompt),
                 "\n\n## Your previous reply could not be understood\nYou replied:\n{}\n\n"
                 "Problem: {}\n\nReply again with exactly one valid response in the format "
                 "described above.",
                 reply, error);
}

// Keeps a reference to the configuration, which must outlive it, but owns its connection and
// context.
class RemoteLlmNavigator : public Navigator {
 public:
  RemoteLlmNavigator(ConnectionString connection, const NavigatorConfig& config, LlmContext context)
      : connection_(std::move(connection)), config_(config), context_(std::move(context)) {}

  std::string_view name() const override { return to_string(connection_.protocol); }
  bool supports_vision() const override { return connection_.supports_vision(); }

  NavigatorResult<ActionProposal> propose_action(const NavigatorState& state) override {
    const auto subject = fmt::format("URL: {} | {} | Step: {}/{}", state.current_url, goal(),
                                     state.step, config_.max_steps);
    return ask_until_understood(
        question(kActionStage, subject, build_select_action_prompt(state, config_), &state),
        [&](std::string_view reply) { return parse_action_proposal(reply, supports_vision()); });
  }

  NavigatorResult<ElementSelection> select_element(Step step,
                                                   std::span<const LlmAxNode> candidates) override {
    return ask_until_understood(
        target_question(kElementStage, step, candidates.size(),
                        build_select_node_prompt(step, candidates, config_)),
        [&](std::string_view reply) { return parse_element_selection(reply, supports_vision()); });
  }

  // Serves text inputs and file inputs alike. The prompt builder is the one used for elements and
  // tells the cases apart by the proposed action in `step`.
  NavigatorResult<FillSelection> select_fill(Step step,
                                             std::span<const LlmAxNode> candidates) override {
    return ask_until_understood(
        target_question(kFillStage, step, candidates.size(),
                        build_select_node_prompt(step, candidates, config_)),
        parse_fill_selection);
  }

  NavigatorResult<OptionSelection> select_option(
      Step step, std::span<const SelectCandidate> candidates) override {
    // The parser is given the candidates as well, because the reply refers to the dropdowns and
    // options that were offered.
    return ask_until_understood(
        target_question(kOptionStage, step, candidates.size(),
                        build_select_option_prompt(step, candidates, config_)),
        [&](std::string_view reply) { return parse_option_selection(reply, candidates); });
  }

  NavigatorResult<FormSelection> select_form(Step step) override {
    const auto subject = fmt::format("{} | Forms: {}", goal(), step.state.forms.size());
    return ask_until_understood(
        question(kFormStage, subject, build_select_form_prompt(step, config_), &step.state),
        parse_form_selection);
  }

  NavigatorResult<std::vector<FormFieldFill>> fill_form_fields(const DetectedForm& form) override {
    auto plan = FormFillPlan::from_labels(form, config_);
    // When the labels have settled everything, the model is not asked, and no link is opened for
    // the form's sake.
    if (!plan.needs_model()) return plan.fills;
    const auto subject = fmt::format("{} | Form: {}", goal(), form.form_id);
    QUOVIX_TRY_ASSIGN(const auto asked,
                      question(kFormFillStage, subject,
                               build_form_fill_request_prompt(form, plan, config_), nullptr));
    // Asked directly, without the repeats of `ask_until_understood`: `add_reply` reports no
    // failure that could be sent back. No state is passed either, so the question has no
    // screenshot.
    QUOVIX_TRY_ASSIGN(const auto reply, ask(asked));
    log::info("Form fill LLM response: {}", reply);
    plan.add_reply(reply, config_);
    // Holds the fills found from labels together with what the reply added.
    return plan.fills;
  }

 private:
  std::string goal() const { return "Goal: " + json_quote(config_.goal); }

  /// With the screenshot of `state`, when there is one.
  NavigatorResult<Question> question(const Stage& stage, std::string_view subject,
                                     Result<std::string> prompt,
                                     const NavigatorState* state) const {
    // Takes the prompt as a `Result`, so that callers can pass a builder's output straight in. A
    // failed render becomes an `LlmError`, which ends the navigation, since another step would not
    // be the remedy that it is for a `ParseError`.
    if (!prompt) {
      return fail(LlmError, "Failed to render {} prompt: {}", replace_all(stage.label, "_", " "),
                  prompt.error());
    }
    log::debug("{} prompt:\n{}", stage.title, *prompt);
    // The screenshot is a pointer into `state`, which must stay alive until the question has been
    // answered. The connection is described in its redacted form.
    return Question{
        .component = "Navigator",
        .operation = stage.label,
        .config = fmt::format("{} | {}", connection_.redacted(), subject),
        .prompt = std::move(*prompt),
        .screenshot = state != nullptr && state->screenshot ? &*state->screenshot : nullptr};
  }

  NavigatorResult<Question> target_question(const Stage& stage, Step step, size_t candidates,
                                            Result<std::string> prompt) const {
    // `candidates` is only a count, for the description of the question; the candidates themselves
    // are already in the prompt.
    const auto subject = fmt::format("{} | Action: {} | Candidates: {}", goal(),
                                     step.proposal.action_type, candidates);
    return question(stage, subject, std::move(prompt), &step.state);
  }

  NavigatorResult<std::string> ask(const Question& question) {
    // `link_` is set only after both the system prompt and the opening have succeeded, so a
    // failure leaves it empty and a later question would try again. Once open, the link is reused
    // and the system prompt is not rendered anew.
    if (!link_) {
      const auto system = build_system_prompt(config_);
      if (!system) return fail(LlmError, "Failed to render system prompt: {}", system.error());
      auto link = ModelLink::open(connection_, *system, context_);
      if (!link) return fail(LlmError, "{}", link.error());
      link_ = std::move(*link);
      log::info("Initialized remote LLM client for {} with system prompt", name());
    }
    auto answer = link_->ask(question);
    if (!answer) return fail(LlmError, "{}", answer.error());
    return std::move(*answer->text);
  }

  // Returns whatever result type the parser has, so one loop serves each kind of selection. With
  // three replies that cannot be parsed, it asks three times, adds a note twice and returns the
  // third error.
  template <class Parser>
  std::invoke_result_t<Parser, std::string_view> ask_until_understood(
      NavigatorResult<Question> asked, Parser parse) {
    // A prompt that failed to render leaves here, before the model is contacted.
    QUOVIX_TRY_ASSIGN(auto question, std::move(asked));
    // Measured before any note is added, as it marks where the original question ends.
    const size_t first_length = question.prompt.size();
    for (int attempt = 1;; ++attempt) {
      // A failed request returns at once; the attempts are meant for replies that arrived but
      // could not be understood.
      QUOVIX_TRY_ASSIGN(const auto reply, ask(question));
      log::debug("{} response (attempt {}/{}): {}", question.operation, attempt, kMaxAttempts,
                 reply);
      auto parsed = parse(reply);
      if (parsed) return parsed;
      log::warn("{}: reply not understood (attempt {}/{}): {}", question.operation, attempt,
                kMaxAttempts, parsed.error());
      // Tested before `ask_again`, so the prompt is not rebuilt for an attempt that will not be
      // made.
      if (attempt == kMaxAttempts) return parsed;
      ask_again(question.prompt, first_length, reply, parsed.error());
    }
  }

  ConnectionString connection_;
  const NavigatorConfig& config_;
  LlmContext context_;
  std::optional<ModelLink> link_;  ///< Opened for the first question.
};

}  // namespace

// The returned navigator refers to `config` without copying it, so the caller must keep it alive
// for as long as the navigator is used.
std::unique_ptr<Navigator> make_remote_navigator(ConnectionString connection,
                                                 const NavigatorConfig& config,
                                                 LlmContext context) {
  return std::make_unique<RemoteLlmNavigator>(std::move(connection), config, std::move(context));
}

}  // namespace quovix
