/*
 * Drives a navigation on the calling thread: each step locates the page, tests the success
 * condition, gathers the content, obtains one decision and carries it out. A `NavigatorState` is
 * built afresh for each step, while the history, the step counter and the action executor last for
 * the whole session. A step yields an ending, an empty outcome that lets the loop go on, or an
 * error that closes the navigation. After an action that may navigate, the page is left to settle
 * before the next step looks at it.
 */
#include "navigator/navigator_session.h"

#include "base/json.h"
#include "base/log.h"
#include "base/thread.h"
#include "base/utility.h"
#include "navigator/action_executor.h"
#include "navigator/orchestrator.h"

namespace quovix {
namespace {

using Kind = NavigatorError::Kind;

constexpr auto kPauseBetweenSteps = 66ms;
constexpr auto kSettlePause = 100ms;
// With a `kSettlePause` after each check, 20 checks add up to 2 seconds of pauses, besides the
// time that the calls themselves take.
constexpr int kMaxReadyChecks = 20;

using Ending = NavigationEnding;

/// Empty when the navigation goes on.
using StepOutcome = std::optional<Ending>;

// Good for one run, since neither `step_` nor `history_` is reset. The navigator, config, page and
// monitor are held by reference and must outlive the session.
class NavigatorSession {
 public:
  NavigatorSession(Navigator& navigator, const NavigatorConfig& config, const NavigatorProxy& page,
                   UrlMonitor& monitor)
      : navigator_(navigator),
        config_(config),
        page_(page),
        monitor_(monitor),
        executor_(page, config, navigator),
        timeout_(std::chrono::seconds(config.step_timeout_secs)) {}

  NavigationOutcome run() {
    page_.set_status("Initializing");
    monitor_.gate().set_in_navigator_session(true);
    // Clears the flag however `run` is left, an exception included.
    const ScopeExit leave([this] { monitor_.gate().set_in_navigator_session(false); });
    monitor_.drain_inflight_assets(timeout_, page_.stop_token());

    // Kept as a statement of its own: the braces below are evaluated left to right, so the steps
    // must be over before `history_` is read.
    Ending ending = take_steps();
    return {config_.goal, history_, std::move(ending), executor_.credential_mask()};
  }

 private:
  Ending take_steps() {
    // With `max_steps` 3, `step_` takes 0, 1 and 2 while the status shows 1/3 to 3/3. With 0 no
    // step is made and the result is `MaxStepsExceeded`.
    for (; step_ < config_.max_steps; ++step_) {
      const auto outcome = execute_step();
      // The order of these checks matters. An ending already reached outranks a stop, and a stop
      // outranks an error, because a page call cut short by the stop can fail and would otherwise
      // be reported as `Error`.
      if (outcome && *outcome) return **outcome;
      if (page_.stop_token().stop_requested()) return {Ending::Stopped, "Navigation was stopped"};
      if (!outcome) {
        const std::string error = debug_form(outcome.error());
        log::error("Navigation step error: {}", error);
        return {Ending::Error, error};
      }
      pause(kPauseBetweenSteps);
    }
    log::warn("Navigation exceeded max steps ({}) without achieving goal", config_.max_steps);
    return {Ending::MaxStepsExceeded, "Max steps exceeded"};
  }

  NavigatorResult<StepOutcome> execute_step() {
    QUOVIX_TRY_ASSIGN(NavigatorState state, locate());
    show_status("Fetching", state.current_url);
    // Tested before the navigator is asked, so a start page that already meets the condition ends
    // the navigation with an empty history.
    if (is_goal_met(state.current_url)) return Ending{Ending::GoalAchieved};
    pause(kSettlePause);
    QUOVIX_TRY(look(state));

    auto decision = decide(state);
    // Only a `ParseError` is forgiven. The step is spent without an entry in the history, and the
    // next one looks at the page anew; an error of another kind ends the navigation.
    if (!decision && decision.error().kind == Kind::ParseError) {
      log::warn("Parse error{} (burning step {}/{}): {}", state.page_markdown ? " after READ" : "",
                step_ + 1, config_.max_steps, decision.error().text);
      return std::nullopt;
    }
    if (!decision) return std::unexpected(decision.error());
    return act(std::move(*decision), state);
  }

  /// The part of the state that tells where the page is.
  NavigatorResult<NavigatorState> locate() const {
    if (const auto enabled = page_.call(&QuovixApp::ensure_accessibility_enabled, timeout_);
        !enabled)
      return fail(Kind::DevToolsError, "Failed to enable accessibility: {}",
                  debug_form(enabled.error()));
    const auto url = page_.call(&QuovixApp::get_current_url, timeout_);
    if (!url) return fail(Kind::ActionFailed, "Failed to get URL: {}", debug_form(url.error()));

    NavigatorState state;
    state.current_url = *url;
    state.page_title = page_.get_page_title(timeout_);
    // A span over `history_`, not a copy. It holds until `act` appends to the vector, and by then
    // `state` is no longer read.
    state.history = history_;
    state.step = step_;
    log::debug("Navigation step {} - current URL: {}, title: {}", step_, *url,
               state.page_title ? fmt::format("Some({})", json_quote(*state.page_title)) : "None");
    return state;
  }

  bool is_goal_met(std::string_view url) const {
    const NavigatorSuccessCondition& condition = config_.success_condition;
    if (condition.is_met_by_url(url)) {
      log::info("Navigation succeeded: URL matches pattern '{}'", condition.text);
      return true;
    }
    // For other kinds of condition there is nothing more to evaluate here, and the goal counts as
    // reached when the navigator reports it.
    if (condition.kind != NavigatorSuccessCondition::Kind::CssSelector) return false;

    const auto matched = page_.call(&QuovixApp::evaluate_css_selector, condition.text, timeout_);
    if (!matched) {
      log::warn("Failed to evaluate CSS selector '{}': {}", condition.text,
                debug_form(matched.error()));
    } else if (*matched) {
      log::info("Navigation succeeded: CSS selector '{}' matched", condition.text);
    } else {
      log::debug("CSS selector '{}' not yet matched", condition.text);
    }
    // A selector that could not be evaluated counts as not met, so the navigation goes on and
    // tries again at the next step.
    return matched.value_or(false);
  }

  /// Adds what is on the page to `state`.
  NavigatorResult<> look(NavigatorState& state) const {
    // A copy, since the page's work may outlast a navigator that is stopped.
    ContentMask mask;
    if (const CredentialMask& credentials = executor_.credential_mask(); !credentials.is_empty()) {
      mask = [credentials](AxSnapshot& snapshot, std::vector<DetectedForm>& forms) {
        credentials.apply(snapshot, forms);
      };
    }
    auto content = page_.call(&QuovixApp::get_page_content, std::move(mask), timeout_);
    if (!content)
      return fail(Kind::ActionFailed, "Failed to get page content: {}",
                  debug_form(content.error()));
    state.nodes = std::move(content->nodes);
    state.page_text = std::move(content->text);
    state.forms = std::move(content->forms);
    log::debug("Got page content: {} forms, {} AX nodes", state.forms.size(), state.nodes.size());
    // Without vision the screenshot stays empty and `zoom` keeps its default of 1.
    if (!navigator_.supports_vision()) return {};
    const auto metrics = page_.call(&QuovixApp::get_layout_metrics, timeout_);
    // Failed metrics are not fatal: the zoom of a default `LayoutMetrics` stands in.
    state.zoom = metrics.value_or(LayoutMetrics{}).zoom;
    state.screenshot = take_screenshot(state.nodes, {content->scroll_offset, config_.viewport_width,
                                                     config_.viewport_height, state.zoom});
    return {};
  }

  // A failed capture gives an empty result rather than an error, since the nodes and text are
  // enough to decide on. Labels, when configured, go to the nodes that the filter for `Click` lets
  // through, whatever action is chosen later.
  std::optional<Screenshot> take_screenshot(std::span<const LlmAxNode> nodes,
                                            const ScreenshotView& view) const {
    log::debug("Navigator supports vision, capturing screenshot");
    auto png = page_.call(&QuovixApp::capture_screenshot_as_png, QuovixApp::kFrameTimeout);
    if (!png) {
      log::warn("Failed to capture screenshot: {}, continuing with AX tree only", png.error());
      return std::nullopt;
    }
    log::debug("Captured screenshot: {} bytes", png->size());
    if (!config_.screenshot_labels) return Screenshot{std::move(*png)};
    return label_screenshot(std::move(*png), element_filter(ActionType::Click).apply(nodes), view);
  }

  /// A navigator that wants to read the page is shown its text and asked once more.
  NavigatorResult<NavigatorDecision> decide(NavigatorState& state) const {
    // Makes at most two passes through `determine_action` in one step. The step counter does not
    // move in between, so reading the page costs no step of its own.
    auto decision = determine_action(navigator_, state, config_);
    if (!decision || !std::holds_alternative<action::ReadPage>(decision->action)) return decision;

    log::info("Navigator requested page text; re-prompting with markdown");
    const auto markdown = page_.call(&QuovixApp::markdown_content, MarkdownOptions{}, timeout_);
    if (!markdown) log::warn("Failed to extract page markdown: {}", debug_form(markdown.error()));
    // Set even when the extraction failed. A filled `page_markdown` is what makes the resolver
    // refuse a second READ as a `ParseError`; left empty, `ReadPage` would come back from here and
    // reach the executor.
    state.page_markdown = markdown ? executor_.credential_mask().apply(*markdown)
                                   : "Page text could not be extracted.";
    decision = determine_action(navigator_, state, config_);
    // The decision is kept in the history, where this prefix shows that it was made with the page
    // text at hand.
    if (decision) decision->rationale.insert(0, "[after READ] ");
    return decision;
  }

  // The two reports end the navigation before anything is executed, and do not enter the history
  // that the outcome carries.
  NavigatorResult<StepOutcome> act(NavigatorDecision decision, const NavigatorState& state) {
    log::info("Navigator action: {}", describe(decision.action));
    show_status("Interacting", describe(decision.action));
    if (std::holds_alternative<action::ReportGoalAchieved>(decision.action)) {
      log::info("Navigator reported goal complete");
      return Ending{Ending::GoalAchieved};
    }
    if (const auto* report = std::get_if<action::ReportGoalImpossible>(&decision.action)) {
      log::warn("Navigator reported goal impossible: {}", report->reason);
      return Ending{Ending::GoalImpossible, report->reason};
    }

    if (config_.annotate_actions) executor_.announce(decision, state);
    // Worked out now because `decision` is moved into the history before the answer is needed a
    // second time.
    const bool may_navigate = may_cause_navigation(decision.action);
    // Has to precede `execute`, as the navigation can begin while the action is still running.
    if (may_navigate) monitor_.reset_navigation_boundary();
    QUOVIX_TRY(executor_.execute(decision.action, state));
    // Reached only when the action succeeded, so later prompts and the wait count see no action
    // that failed.
    history_.push_back(std::move(decision));
    if (may_navigate) settle();
    return std::nullopt;
  }

  void settle() const {
    log::debug("Action may cause navigation, waiting for page to settle");
    page_.reset_for_navigation();
    // Gives the navigation time to begin; checked at once, the document being left might still
    // answer that it is ready.
    pause(kSettlePause);
    wait_for_document_ready();
    monitor_.drain_inflight_assets(timeout_, page_.stop_token());
  }

  void wait_for_document_ready() const {
    // A failed call is treated like a document that is not ready, as the page may be between two
    // documents. Running out of checks only logs a warning, and the navigation proceeds.
    for (int check = 1; check <= kMaxReadyChecks; ++check) {
      const auto ready = page_.call(&QuovixApp::is_document_ready, timeout_);
      if (ready.value_or(false)) return log::debug("Document ready after {} attempts", check);
      if (ready) {
        log::debug("Document not ready (attempt {}), waiting...", check);
      } else {
        log::warn("Failed to check document.readyState (attempt {}): {}", check,
                  debug_form(ready.error()));
      }
      // A false result means that a stop cut the pause short. `take_steps` notices the stop
      // itself, so nothing is reported here.
      if (!pause(kSettlePause)) return;
    }
    log::warn("Document did not become ready after {} attempts, proceeding anyway",
              kMaxReadyChecks);
  }

  void show_status(std::string_view activity, std::string_view subject) const {
    page_.set_status(
        fmt::format("{} (step {}/{}) {}", activity, step_ + 1, config_.max_steps, subject));
  }

  bool pause(Duration duration) const { return sleep_blocking(duration, page_.stop_token()); }

  Navigator& navigator_;
  const NavigatorConfig& config_;
  const NavigatorProxy& page_;
  UrlMonitor& monitor_;
  ActionExecutor executor_;
  Duration timeout_;
  std::vector<NavigatorDecision> history_;
  // Counts from 0, hence the `step_ + 1` in status and log texts. The navigator gets the plain
  // value, the number of steps already spent.
  uint32_t step_ = 0;
};

}  // namespace

NavigationOutcome run_navigation(Navigator& navigator, const NavigatorConfig& config,
                                 const NavigatorProxy& page, UrlMonitor& monitor) {
  log::info("Starting navigation session with goal: {}, max_steps: {}, navigator: {}",
            json_quote(config.goal), config.max_steps, navigator.name());
  return NavigatorSession(navigator, config, page, monitor).run();
}

}  // namespace quovix
