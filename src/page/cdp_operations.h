#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "accessibility/ax_node.h"
#include "base/file.h"
#include "base/json_fwd.h"
#include "base/task.h"
#include "engine/page.h"
#include "request/geometry.h"

namespace quovix {

using engine::DevToolsError;

template <class T = void>
using PageResult = Result<T, DevToolsError>;
template <class T = void>
using PageTask = Task<PageResult<T>>;

struct LayoutMetrics {
  uint32_t content_width = 0;  ///< CSS pixels, like the height.
  uint32_t content_height = 0;
  double zoom = 1;  ///< Below 1 when a mobile layout is shrunk to fit the screen.
};

struct MarkdownOptions {
  bool include_title = true;
  bool gfm = true;
  std::optional<std::string> selector;
};

/// What can be read from a loaded page and done to it. For the event-loop thread.
/// A time-out applies to each DevTools call of an operation. Nothing is retried.
class CdpOperations {
 public:
  explicit CdpOperations(std::unique_ptr<engine::Page> page) : page_(std::move(page)) {}

  engine::Page& page() { return *page_; }

  PageTask<Json> execute_dev_tools_method(std::string method, Json params, Duration timeout);
  /// The script's value, or that of its promise; null when it has none or threw. It shares the
  /// page's DOM but not its globals, so nothing that the page redefines affects it.
  PageTask<Json> evaluate_javascript(std::string expression, Duration timeout);
  /// Runs the script among the page's own, before any later call and without waiting for it: in
  /// the execution context `context` when one is given, so that it runs in that document or not at
  /// all, and otherwise in whatever document is there when Chromium takes it.
  void execute_javascript(std::string expression, std::optional<int64_t> context = std::nullopt);
  PageTask<> add_script_to_evaluate_on_new_document(std::string source, Duration timeout);

  // Measuring.
  PageTask<LayoutMetrics> get_layout_metrics(Duration timeout);
  /// The content height of the tallest element that scrolls by itself, or 0.
  PageTask<uint32_t> measure_inner_scroll_height(Duration timeout);
  /// Lets that element grow to its content. False when there is none.
  PageTask<bool> unclamp_inner_scroll_containers(Duration timeout);
  /// In CSS pixels from the top of the page.
  PageTask<double> get_scroll_position(Duration timeout);
  PageTask<uint32_t> get_running_animation_count(Duration timeout);

  // Reading.
  PageTask<std::string> get_current_url(Duration timeout);
  /// Empty for a blank title and on any failure.
  Task<std::optional<std::string>> get_page_title(Duration timeout);
  PageTask<bool> is_document_ready(Duration timeout);
  /// Whether the main document has been parsed, though what it loads may still be on its way.
  PageTask<bool> is_document_parsed(Duration timeout);
  /// Whether anything matches. A text that is no selector fails.
  PageTask<bool> evaluate_css_selector(std::string selector, Duration timeout);
  /// The absolute `href` of each match, in document order.
  PageTask<std::vector<std::string>> extract_links(std::string selector, Duration timeout);
  /// Has the page fetch its audio, video and posters whole, so that they are recorded.
  PageTask<> fetch_media_sources(Duration timeout);

  // The page as a document.
  PageTask<std::string> text_content(Duration timeout);
  PageTask<std::string> markdown_content(MarkdownOptions options, Duration timeout);
  PageTask<std::string> capture_mhtml_snapshot(Duration timeout);
  /// The live DOM, with a base element that keeps its relative URLs working.
  PageTask<std::string> html_source(Duration timeout);

  // Input, as from a person.
  PageTask<> dispatch_click(CssCoordinate point, Duration timeout);
  PageTask<> dispatch_text_input(std::string text, Duration timeout);
  PageTask<> dispatch_key_press(std::string key, Duration timeout);

  // Elements.
  /// Smoothly, to the middle of the viewport.
  PageTask<> scroll_element_into_view(BackendNodeId node, Duration timeout);
  PageTask<CssBoundingBox> get_element_bounds(BackendNodeId node, Duration timeout);
  PageTask<> click_element(BackendNodeId node, Duration timeout);
  /// Also selects its content, so that typing replaces it. Fails when the focus did not move there.
  PageTask<> focus_element(BackendNodeId node, Duration timeout);
  PageTask<> set_checkbox(BackendNodeId node, bool checked, Duration timeout);
  /// Options match by value, label or text, in any letter case. Fails when none does.
  PageTask<> select_options(BackendNodeId node, std::vector<std::string> wanted, bool multiple,
                            Duration timeout);
  /// Fails for a file that is not there, which Chromium would accept.
  PageTask<> set_file_input_files(BackendNodeId node, std::vector<fs::path> files,
                                  Duration timeout);

  // Leaving a page.
  /// Starts a load and waits for Chromium to take it on: the network error that it names, empty
  /// when the load began.
  PageTask<std::string> start_navigation(std::string url, Duration timeout);
  /// Ends the scripts of the page, which stay off until `go_blank`.
  Task<> end_scripts(Duration timeout);
  /// Ends the load and the scripts of the page. The scripts stay off until `go_blank`.
  Task<> halt(Duration timeout);
  /// Halts the page and puts a blank document in its place, which the renderer can run in a
  /// fraction of the memory. The old document is frozen meanwhile; it may still run its unload
  /// handlers, and is interrupted until it gives way. Scripts may run again afterwards, and the
  /// window is minimized and restored, which shows the page again.
  Task<> go_blank(Duration timeout);
  /// Has the renderer give back what it keeps free, and its garbage. For a blank document.
  Task<> purge_renderer_memory(Duration timeout);

  // Overlays that show a navigator's action in its video. Each replaces the last.
  PageTask<> inject_action_annotation(std::string action, std::string rationale,
                                      std::optional<CssCoordinate> point, Duration timeout);
  PageTask<> inject_action_annotation_for_node(std::string action, std::string rationale,
                                               BackendNodeId node, Duration timeout);

 private:
  /// The part of `go_blank` that may have to wait for the old document.
  Task<> replace_with_blank(Duration timeout);
  /// Ends the script that the page is running, if any.
  Task<> interrupt_script(Duration timeout);
  /// "frozen" or "active".
  Task<> set_lifecycle_state(std::string_view state, Duration timeout);
  /// Shows again a page that freezing hid.
  Task<> show_again(Duration timeout);
  /// Chromium's whole reply to an evaluation apart from the page's scripts.
  PageTask<Json> evaluate_isolated(std::string expression, Duration timeout);
  /// The value that a script returns. A script that throws fails with its exception.
  PageTask<Json> evaluate_strictly(std::string expression, Duration timeout);
  /// The text that a script returns. A script that throws fails with its exception.
  PageTask<std::string> evaluate_text(std::string expression, std::string_view what,
                                      Duration timeout);
  /// The value of `function` with the element as `this`; null when it has none or threw.
  PageTask<Json> call_function_on(BackendNodeId node, std::string_view function, Json arguments,
                                  Duration timeout);

  std::unique_ptr<engine::Page> page_;
};

/// A failure that an operation finds in Chromium's answer.
template <class... Args>
std::unexpected<DevToolsError> method_failed(fmt::format_string<Args...> format, Args&&... args) {
  return std::unexpected(
      DevToolsError::method_failed(fmt::format(format, std::forward<Args>(args)...)));
}

/// An expression that calls a script, which is one function expression, with the elements of a
/// JSON array. Values reach a page this way only, never pasted into its source.
std::string call_script(std::string_view function, const Json& arguments);

}  // namespace quovix
