/*
 * Performs a navigator's decided actions by blocking calls to the page. An action is checked
 * first, then dispatched by its type; most go through a retry loop, while forms and file
 * attachments run once. Element ids are looked up in the node list of the state that the action
 * was decided on, and the browser's node id found there is what the page calls use. Text,
 * credentials and files all pass through put_value, which also keeps the credential mask up to
 * date.
 */
#include "navigator/action_executor.h"

#include <algorithm>
#include <cmath>

#include "base/log.h"
#include "base/number.h"
#include "base/thread.h"
#include "base/utility.h"

namespace quovix {
namespace {

using enum NavigatorError::Kind;

// Counts the first attempt too, so there are at most two pauses between attempts.
constexpr int kMaxAttempts = 3;
constexpr auto kRetryPause = 100ms;
constexpr auto kFormFocusPause = 50ms;
constexpr auto kAnnouncementTime = 3s;

// The result points into `nodes` and lives no longer than they do. Success means that the node has
// a backend DOM node ID, so callers dereference that without a check of their own.
PageResult<const LlmAxNode*> find_element(const AxElementId& element,
                                          std::span<const LlmAxNode> nodes) {
  const auto found = std::ranges::find(nodes, element.text, &LlmAxNode::id);
  if (found == nodes.end()) return method_failed("Element with ID '{}' not found", element);
  if (!found->backend_dom_node_id)
    return method_failed("Element with ID '{}' has no backend DOM node ID", element);
  return &*found;
}

// The click's point is in zoomed pixels, while the page is addressed in unzoomed ones: at zoom 2,
// x = 300 becomes 150. The cast saturates, so a tiny zoom cannot push the result out of range.
CssCoordinate point_on_page(const action::Click& click, const NavigatorState& state) {
  const auto unzoomed = [&](int32_t length) {
    return saturate_cast<int32_t>(std::round(length / state.zoom));
  };
  return {unzoomed(click.point.x), unzoomed(click.point.y)};
}

}  // namespace

NavigatorResult<> ActionExecutor::execute(const NavigatorAction& action,
                                          const NavigatorState& state) {
  // Checked ahead of the retry loop, since a value that cannot be typed would fail the same way
  // each time, and before the page is touched.
  if (const auto* fill = std::get_if<action::Fill>(&action)) QUOVIX_TRY(check_value(fill->value));

  PageResult<> done;
  // A form stays out of the retry loop, where each further attempt would ask the navigator for its
  // values again and refill fields already done.
  if (const auto* form = std::get_if<action::FillForm>(&action)) {
    done = fill_form(form->form, state.forms);
  } else if (std::holds_alternative<action::AttachFile>(action)) {
    done = attempt(action, state);
  } else {
    done = attempt_with_retries(action, state);
  }
  if (done) return {};
  // Once a stop is requested, failures are to be expected; they are still returned but not logged
  // as errors.
  if (!page_.stop_token().stop_requested())
    log::error("Action failed after retries: {}", debug_form(done.error()));
  return fail(ActionFailed, "{}", debug_form(done.error()));
}

// Nothing here can fail the action: an annotation that cannot be shown is only logged, and the
// caller learns nothing of it.
void ActionExecutor::announce(const NavigatorDecision& decision,
                              const NavigatorState& state) const {
  const auto* click = std::get_if<action::Click>(&decision.action);
  const auto* activation = std::get_if<action::ActivateElement>(&decision.action);
  // An element that cannot be found becomes null here, and the announcement falls back to the
  // plain description without a node.
  const LlmAxNode* node = activation != nullptr
                              ? find_element(activation->element, state.nodes).value_or(nullptr)
                              : nullptr;
  const std::string text = node != nullptr && node->name
                               ? fmt::format("ActivateElement({})", *node->name)
                               : describe(decision.action);
  log::debug("Injecting action annotation: '{}'", text);
  // A known node anchors the annotation. Otherwise a click supplies its point, and other actions
  // are shown without a position.
  const auto shown =
      node != nullptr ? page_.call(&QuovixApp::inject_action_annotation_for_node, text,
                                   decision.rationale, *node->backend_dom_node_id, timeout_)
                      : page_.call(&QuovixApp::inject_action_annotation, text, decision.rationale,
                                   click != nullptr ? std::optional(point_on_page(*click, state))
                                                    : std::nullopt,
                                   timeout_);
  if (!shown) log::debug("Failed to inject action annotation: {}", debug_form(shown.error()));
  // The pause is taken even if nothing was shown, and it heeds the stop token.
  sleep_blocking(kAnnouncementTime, page_.stop_token());
}

// Refuses file keys and unknown credential names. put_value relies on this for a Fill, as it looks
// the credential up without a test.
NavigatorResult<> ActionExecutor::check_value(const FormFieldValue& value) const {
  if (const auto* file = std::get_if<FileKey>(&value)) {
    return fail(ActionFailed,
                "'file:{}' cannot be typed into a text field; use ATTACH_FILE on a file input",
                file->text);
  }
  const auto* key = std::get_if<CredentialKey>(&value);
  if (key == nullptr || config_.credentials.contains(*key)) return {};
  return fail(ActionFailed, "{}", unknown_key_message(*key, config_));
}

PageResult<> ActionExecutor::attempt_with_retries(const NavigatorAction& action,
                                                  const NavigatorState& state) {
  for (int number = 1;; ++number) {
    auto done = attempt(action, state);
    if (done) return done;
    log::warn("Action attempt {} failed: {}", number, debug_form(done.error()));
    // The last attempt returns without a pause, and a pause that is cut short ends the retries.
    // Either way the caller gets the latest error.
    if (number == kMaxAttempts || !sleep_blocking(kRetryPause, page_.stop_token())) return done;
    log::debug("Retrying action (attempt {})", number + 1);
  }
}

// Retries come here with the same `state`, so ids are resolved against the old view and not a
// fresh one.
PageResult<> ActionExecutor::attempt(const NavigatorAction& action, const NavigatorState& state) {
  using namespace action;
  const Nodes nodes = state.nodes;
  // The generic handler at the end takes whatever has no handler of its own and reports success. A
  // new action that works on the page therefore needs its own entry, or it will silently do
  // nothing. FillForm would land there too, which is why execute must divert it beforehand.
  const Overloaded perform{
      [&](const Click& click) {
        return page_.call(&QuovixApp::dispatch_click, point_on_page(click, state), timeout_);
      },
      [&](const ActivateElement& activation) { return activate(activation.element, nodes); },
      [&](const Fill& text) { return fill(text, nodes); },
      [&](const AttachFile& attach) -> PageResult<> {
        QUOVIX_TRY_ASSIGN(const auto node, resolve_and_scroll(attach.element, nodes));
        return put_value(node, attach.file, 0s);
      },
      [&](const Select& select) -> PageResult<> {
        QUOVIX_TRY_ASSIGN(const auto node, resolve_and_scroll(select.element, nodes));
        return page_.call(&QuovixApp::select_options, node, select.options, select.multiple,
                          timeout_);
      },
      [&](const SetChecked& box) -> PageResult<> {
        QUOVIX_TRY_ASSIGN(const auto node, resolve_and_scroll(box.element, nodes));
        return page_.call(&QuovixApp::set_checkbox, node, box.checked, timeout_);
      },
      [&](const Wait& wait) -> PageResult<> {
        log::debug("Wait action: sleeping {}s", wait.seconds);
        // A wait that is cut short still counts as done.
        sleep_blocking(std::chrono::seconds(wait.seconds), page_.stop_token());
        return {};
      },
      [&](const Restart&) {
        log::debug("Restart action: navigating to {}", config_.start_url);
        // The URL is copied into the task, which thus holds no reference to the config. Nothing is
        // awaited, so success does not mean that the new page has loaded.
        return page_.run<void>([url = config_.start_url](QuovixApp& app) -> PageTask<> {
          app.navigate_to_url(url);
          co_return kOk;
        });
      },
      // The others ask nothing of the page.
      [](const auto&) { return PageResult<>(); },
  };
  return std::visit(perform, action);
}

PageResult<> ActionExecutor::activate(const AxElementId& element, Nodes nodes) const {
  QUOVIX_TRY_ASSIGN(const LlmAxNode* node, find_element(element, nodes));
  if (node->is_file_input()) {
    return method_failed(
        "Element '{}' is a file input; clicking would open a file dialog. Use ATTACH_FILE with one "
        "of the provided file keys instead",
        element);
  }
  const BackendNodeId id = *node->backend_dom_node_id;
  log::debug("ActivateElement id={}, backendNodeId={}, is_text_input={}", element, id,
             node->is_text_input());
  QUOVIX_TRY(scroll_to(id));
  // A text input is given focus instead of a click.
  return page_.call(node->is_text_input() ? &QuovixApp::focus_element : &QuovixApp::click_element,
                    id, timeout_);
}

PageResult<> ActionExecutor::fill(const action::Fill& fill, Nodes nodes) {
  QUOVIX_TRY_ASSIGN(const auto node, resolve_and_scroll(fill.element, nodes));
  QUOVIX_TRY(put_value(node, fill.value, 0s));
  if (!fill.confirm) return {};
  log::debug("Fill-and-confirm: pressing Enter to submit");
  // The key press names no field: it relies on the focus that put_value gave. If it fails,
  // attempt_with_retries runs the whole fill again, typing included.
  return page_.call(&QuovixApp::dispatch_key_press, "Enter", timeout_);
}

// Stops at the first failure and leaves the fields before it filled, with the form not submitted.
PageResult<> ActionExecutor::fill_form(const FormId& id, std::span<const DetectedForm> forms) {
  const auto form = std::ranges::find(forms, id, &DetectedForm::form_id);
  if (form == forms.end()) return method_failed("Form '{}' not found", id.text);
  log::debug("Filling form '{}' with {} fields", id.text, form->fields.size());
  const auto fills = navigator_.fill_form_fields(*form);
  if (!fills) return method_failed("Navigator failed to determine form fills: {}", fills.error());
  log::debug("Navigator returned {} fill instructions", fills->size());

  for (const auto& [field, value, source] : *fills) {
    log::debug("Filling field '{}' with backend_node_id={} (source: {})",
               field.label.value_or("unnamed"), field.backend_dom_node_id, source);
    QUOVIX_TRY(scroll_to(field.backend_dom_node_id));
    QUOVIX_TRY(put_value(field.backend_dom_node_id, value, kFormFocusPause));
  }
  // Without a submit button the form counts as done once its fields are filled.
  if (!form->submit_button) return {};
  const auto& [button, label] = *form->submit_button;
  log::debug("Clicking submit button '{}' with backend_node_id={}", label.value_or("unnamed"),
             button);
  QUOVIX_TRY(scroll_to(button));
  return page_.call(&QuovixApp::click_element, button, timeout_);
}

/// `pause` lies between focusing a field and typing into it.
PageResult<> ActionExecutor::put_value(BackendNodeId field, const FormFieldValue& value,
                                       Duration pause) {
  // A file is handed to the input directly, with no focus or typing, so `pause` has no effect on
  // it. The key must be among the config's files.
  if (const auto* file = std::get_if<FileKey>(&value)) {
    log::debug("Resolved file '{}' for attach action", file->text);
    return page_.call(&QuovixApp::set_file_input_files, field,
                      std::vector<fs::path>{config_.files.at(*file)}, timeout_);
  }
  // dispatch_text_input takes no field, so the right one must have focus before any text is sent.
  QUOVIX_TRY(page_.call(&QuovixApp::focus_element, field, timeout_));
  sleep_blocking(pause, page_.stop_token());

  const auto* key = std::get_if<CredentialKey>(&value);
  const auto& text = key != nullptr ? config_.credentials.at(*key) : std::get<std::string>(value);
  if (key != nullptr) {
    log::debug("Resolved credential '{}' for fill action", key->text);
    // Noted before the typing, so the mask knows of the credential even if the call below fails
    // partway.
    mask_.note_credential(field, *key, text);
  } else {
    mask_.note_literal(field);
  }
  return page_.call(&QuovixApp::dispatch_text_input, text, timeout_);
}

PageResult<BackendNodeId> ActionExecutor::resolve_and_scroll(const AxElementId& element,
                                                             Nodes nodes) const {
  QUOVIX_TRY_ASSIGN(const LlmAxNode* node, find_element(element, nodes));
  QUOVIX_TRY(scroll_to(*node->backend_dom_node_id));
  return *node->backend_dom_node_id;
}

PageResult<> ActionExecutor::scroll_to(BackendNodeId node) const {
  return page_.call(&QuovixApp::scroll_element_into_view, node, timeout_);
}

}  // namespace quovix
